// The cue switches follow the settings file when another process saves it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "sounds/cues.h"
#include "store/settings.h"

using namespace vellora;
using namespace vellora::sounds;
namespace fs = std::filesystem;

namespace {

std::string saver_path() {
  const std::string path = std::string(VELLORA_TEST_BIN_DIR) + "/tests/sounds/sounds_switch_saver";
  return fs::exists(path + ".exe") ? path + ".exe" : path;
}

// Runs the saver in a process of its own and waits for it.
void save_in_another_process(const std::string& key, const std::string& json) {
  auto result = platform::run_hidden({saver_path(), key, json}, "", std::chrono::seconds(60));
  ASSERT_FALSE(result.timed_out);
  ASSERT_EQ(result.exit_code, 0) << result.err;
}

}  // namespace

TEST(CuesAcrossProcesses, SwitchesSavedByAnotherProcessAreFollowedAtTheNextPlay) {
  const fs::path base = fs::temp_directory_path() / "vellora-cues-xproc";
  fs::remove_all(base);
  fs::create_directories(base / "cues");
  const auto saved_local = platform::env_var("LOCALAPPDATA");
  platform::set_env_var("LOCALAPPDATA", platform::path_string(base));

  platform::RecordingSoundOutput output;
  CuePlayer player(output, [&] { return std::optional<std::string>(platform::path_string(base / "cues")); });
  player.follow_saved_settings([] { return settings_stamp(); }, [] { return read_settings(); },
                               [](const std::string& k, const nlohmann::json& v) { save_setting(k, v); });
  player.play("reply");
  ASSERT_EQ(output.played().size(), 1u);

  // Another window switches the cues off: this process is silent at its next play.
  save_in_another_process("sound_cues", "false");
  player.play("reply");
  EXPECT_EQ(output.played().size(), 1u);

  // And a style and a single cue's switch chosen there are taken too.
  save_in_another_process("sound_cues", "true");
  save_in_another_process("cue_enabled", R"({"reply": false})");
  save_in_another_process("thinking_style", R"("pulse")");
  player.play("reply");
  player.play_heartbeat_full();
  const auto played = output.played();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_NE(played[1].find("vellora_thinking_pulse_full_"), std::string::npos) << played[1];

  // This process's own change reaches the file for the others.
  player.set_background_mode("normal");
  EXPECT_EQ(load_setting("background_audio"), "normal");
  EXPECT_EQ(load_setting("thinking_style"), "pulse");

  platform::set_env_var("LOCALAPPDATA", saved_local);
  fs::remove_all(base);
}
