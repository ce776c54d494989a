// What the benchmarks of the main window share: a profile set up as a user's who has been
// through setup and checked today, and a window on fake_claude as Claude Code, opened and
// closed for good.
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/engine_harness.h"
#include "platform/workers.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "ui/gui_util.h"
#include "ui/main_window/main_frame.h"

namespace vellora::bench {

// A profile of its own in the temporary folder, `name` after the benchmark: set up already
// and checked today, so that each window opens straight on its conversation.
inline void use_set_up_profile(const std::string& name) {
  const auto profile = std::filesystem::temp_directory_path() / name;
  vellora::testing::set_env("LOCALAPPDATA", profile.string());
  save_setting("onboarding_complete", true);
  save_setting("projects_root", profile.string());
  save_setting("last_update_check", static_cast<long long>(std::time(nullptr)));
}

// A window on `folder` with fake_claude, resuming `resume` when it names a conversation;
// shown and raised, not waited for.
inline ui::MainFrame* open_window(const test::TempFolder& folder, std::optional<std::string> resume = std::nullopt) {
  ui::MainFrameOptions options;
  options.cwd = folder.str();
  options.cli_path = test::fake_claude_path();
  options.resume = std::move(resume);
  auto* frame = new ui::MainFrame(options);
  frame->Show();
  frame->Raise();
  return frame;
}

// Closes the window for good and waits for its engine's workers.
inline void close_window(ui::MainFrame* frame) {
  frame->close_for_good();
  test::pump();
  platform::workers::wait_all(std::chrono::seconds(20));
}

}  // namespace vellora::bench
