// A drive that the real Claude Code runs through the selfdrive tool server, against the
// loopback Messages API stand-in, on the simulated desktop: Claude starts the drive, picks
// Mail, looks, presses Save, is refused a file edit and a nameless click while driving, and
// ends the drive; the window's listener tells the driver of the turn as the window does.
#include <gtest/gtest.h>

#include <filesystem>

#include "drive/doctrine.h"
#include "drive/tools_fixture.h"
#include "engine/engine_harness.h"
#include "platform/environment.h"
#include "support/messages_api.h"
#include "window_logic/main_window/drive_listener.h"

namespace vellora::selfdrive::testing {
namespace {

using namespace std::chrono_literals;
using vellora::test::ApiAnswer;
using vellora::test::ApiRequest;
using vellora::test::MessagesApi;

// The text of a tool_result block, whichever form Claude Code sent it in.
std::string result_text(const json& block) {
  const json& content = block["content"];
  if (content.is_string()) return content.get<std::string>();
  std::string text;
  for (const auto& part : content) {
    if (part.value("type", "") == "text") text += part.value("text", "");
  }
  return text;
}

class DriveThroughClaude : public ToolsTest {
 protected:
  void SetUp() override {
    cli_ = vellora::test::real_claude_path();
    if (cli_.empty()) GTEST_SKIP() << "Claude Code is not installed (scripts/deps installs it)";
    ToolsTest::SetUp();
    for (const char* name :
         {"HOME", "USERPROFILE", "ANTHROPIC_BASE_URL", "ANTHROPIC_API_KEY", "IS_SANDBOX", "CLAUDE_CONFIG_DIR",
          "DISABLE_TELEMETRY", "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "DISABLE_AUTOUPDATER"}) {
      saved_.emplace_back(name, platform::env_var(name));
    }
    vellora::test::use_claude_env(api_, home_.str());
  }
  void TearDown() override {
    if (engine_) {
      engine_->shutdown();
      engine_.reset();
    }
    if (driver) ToolsTest::TearDown();
    for (const auto& [name, value] : saved_) platform::set_env_var(name, value);
  }

  void start() {
    listener_ = std::make_unique<DriveListener>(*driver);
    engine::EngineSettings settings;
    settings.cwd = project_.str();
    settings.cli_path = cli_;
    settings.mcp_servers.push_back(server);
    settings.system_prompt_extra = CONVERSATION_PROMPT;
    auto allow = [](std::string, json, json) -> asio::awaitable<engine::PermissionAnswer> {
      co_return engine::PermissionAnswer::allowed();
    };
    engine_ = std::make_unique<engine::Engine>(
        [this](engine::Event&& event) {
          std::lock_guard lock(events_mutex_);
          if (std::holds_alternative<engine::ev::Ready>(event)) ready_ = true;
          if (const auto* busy = std::get_if<engine::ev::Busy>(&event); busy && !busy->on) ++turns_ended_;
          listener_->on_event(event);
        },
        allow, std::move(settings));
    driver->borrow_engine(*engine_);
    engine_->start();
    ASSERT_TRUE(eventually([&] { return ready(); }, 90)) << ::testing::PrintToString(engine_->recent_stderr(0));
  }
  bool ready() {
    std::lock_guard lock(events_mutex_);
    return ready_;
  }
  int turns_ended() {
    std::lock_guard lock(events_mutex_);
    return turns_ended_;
  }
  // The tool results Claude Code sent back, in order.
  std::vector<json> results() {
    std::vector<json> all;
    for (const ApiRequest& request : api_.answered()) {
      for (const auto& block : request.tool_results()) all.push_back(block);
    }
    return all;
  }

  std::string cli_;
  MessagesApi api_;
  vellora::test::TempFolder home_, project_;
  std::unique_ptr<engine::Engine> engine_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::mutex events_mutex_;
  bool ready_ = false;
  int turns_ended_ = 0;
  std::unique_ptr<DriveListener> listener_;
};

TEST_F(DriveThroughClaude, ClaudeDrivesMailToTheEndNarratedAndGated) {
  const std::string edited = (std::filesystem::path(project_.str()) / "notes.txt").string();
  api_.on_prompt("Save my draft in Mail",
                 ApiAnswer::tool_use("mcp__selfdrive__start_drive", {{"task", "Save the draft in Mail."}}));
  api_.on_tool_result(ApiAnswer::tool_use("mcp__selfdrive__choose_target",
                                          {{"key", mail_key()}, {"description", "Bring Mail forward."}}));
  api_.on_tool_result(ApiAnswer::tool_use("mcp__selfdrive__look", json::object()));
  api_.on_tool_result(
      ApiAnswer::tool_use("mcp__selfdrive__activate", {{"number", 2}, {"description", "Press the Save button."}}));
  api_.on_tool_result(ApiAnswer::tool_use("Write", {{"file_path", edited}, {"content", "a note"}}));
  api_.on_tool_result(ApiAnswer::tool_use("mcp__selfdrive__click",
                                          {{"control", "here"}, {"x", 5}, {"y", 5}, {"description", "Click there."}}));
  api_.on_tool_result(
      ApiAnswer::tool_use("mcp__selfdrive__end_drive", {{"summary", "Your draft is saved."}}).then_text("Saved."));
  api_.on_tool_result(ApiAnswer::text("All done."));
  start();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(engine_->send("Save my draft in Mail"));
  ASSERT_TRUE(eventually([&] { return turns_ended() >= 1; }, 120))
      << ::testing::PrintToString(engine_->recent_stderr(0));

  const auto answers = results();
  ASSERT_EQ(answers.size(), 7u) << ::testing::PrintToString(answers);
  const std::string briefing = result_text(answers[0]);
  EXPECT_TRUE(briefing.find("Task: Save the draft in Mail.\n\nSUPERVISED: ") != std::string::npos) << briefing;
  EXPECT_NE(result_text(answers[1]).find("Target is now Mail."), std::string::npos) << result_text(answers[1]);
  EXPECT_NE(result_text(answers[2]).find("Save"), std::string::npos) << result_text(answers[2]);
  const std::string pressed = result_text(answers[3]);
  EXPECT_TRUE(pressed.rfind("Done (", 0) == 0 || pressed.rfind("Sent", 0) == 0) << pressed;
  EXPECT_EQ(answers[4].value("is_error", false), true);
  EXPECT_NE(result_text(answers[4]).find("Refused: Write is not available while a Self Drive is under way."),
            std::string::npos)
      << result_text(answers[4]);
  EXPECT_FALSE(std::filesystem::exists(edited)) << "the file edit was refused during the drive";
  EXPECT_EQ(answers[5].value("is_error", false), true);
  EXPECT_NE(result_text(answers[5]).find("Refused, because that click has no control name."), std::string::npos);
  EXPECT_NE(result_text(answers[6]).find("The drive is over and the user has the machine back."), std::string::npos);

  EXPECT_EQ(invoked("Save"), 1);
  EXPECT_TRUE(heard.wait_for_line("The task is Save the draft in Mail. Supervised mode."));
  EXPECT_TRUE(heard.wait_for_line("I will press the Save button"));
  EXPECT_TRUE(heard.wait_for_line("Your draft is saved."));
  EXPECT_TRUE(heard.wait_for_line("Finished driving."));
  EXPECT_FALSE(driver->active());
  EXPECT_EQ(platform::foreground_window(), user_) << "the window in front when the turn began is handed back";
  EXPECT_TRUE(transcript.holds("Task: Save the draft in Mail."));
}

}  // namespace
}  // namespace vellora::selfdrive::testing
