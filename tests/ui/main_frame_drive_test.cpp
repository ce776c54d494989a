// A Self Drive started from the window: a real window under Xvfb on the real Claude Code,
// pointed at the loopback Messages API stand-in, drives a Mail window of the simulated
// desktop through the window's own tool server and driver. The drive's lines go under the
// "Self Drive" label, its narration through the system voice, and while it is live the
// window speaks nothing of Claude's; Stop stops the drive and the turn.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include "engine/engine_harness.h"
#include "platform/environment.h"
#include "platform/posix/simulated_desktop.h"
#include "platform/posix/simulated_hot_keys.h"
#include "platform/posix/simulated_speech.h"
#include "selfdrive/simulated_fixture.h"
#include "selfdrive/uia_words.h"
#include "support/messages_api.h"
#include "ui/main_frame_fixture.h"

using namespace vellora;
using namespace vellora::test;

namespace {

namespace sim = platform::simulated;

// What the system voice was given, in order.
std::vector<std::string> voiced() {
  std::vector<std::string> lines;
  const std::string prefix = "voice speak ";
  for (const auto& call : sim::speech_calls()) {
    if (call.rfind(prefix, 0) == 0) lines.push_back(call.substr(call.find(": ") + 2));
  }
  return lines;
}

bool voiced_line(const std::string& part) {
  for (const auto& line : voiced()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

class WindowDriveTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    exe = real_claude_path();
    if (exe.empty()) GTEST_SKIP() << "Claude Code is not installed (scripts/deps installs it)";
    use_claude_env(api, home.str());
    platform::set_env_var("CLAUDE_CONFIG_DIR", std::nullopt);
    sim::clear_desktop();
    sim::arrange_speech({});
    sim::clear_speech_calls();
    user = sim::add_window({.title = "Vellora - notes", .client = vellora::testing::TEST_FRAME, .process_id = 5});
    mail = sim::add_window({.title = "Mail", .client = vellora::testing::TEST_FRAME, .process_id = 9});
    sim::set_process_path(9, "/apps/mail.exe");
    sim::set_elements(mail, {.control_type = selfdrive::CONTROL_WINDOW,
                             .name = "Mail",
                             .children = {vellora::testing::button("Send", 0), vellora::testing::button("Save", 1)}});
    sim::set_foreground(user);
  }
  void TearDown() override {
    MainFrameTest::TearDown();
    sim::arrange_speech({});
    sim::clear_desktop();
  }
  void open_real() {
    open({}, exe);
    ASSERT_TRUE(pump_until([&] { return ready(); }, 90)) << frame->state_field() << "\n" << transcript_text();
  }
  bool has(const std::string& text) { return transcript_text().find(text) != std::string::npos; }
  int invoked(const std::string& name) {
    for (const auto& id : sim::runtime_ids(mail)) {
      const auto element = sim::element_now(mail, id);
      if (element && element->name == name) return element->invoked;
    }
    return -1;
  }
  std::string mail_key() const { return std::to_string(mail); }
  // The first messages request that carried `prompt` as the user's words.
  std::optional<ApiRequest> first_asked(const std::string& prompt) const {
    for (const ApiRequest& request : api.answered()) {
      if (request.last_user_text().find(prompt) != std::string::npos) return request;
    }
    return std::nullopt;
  }
  // The texts of the tool results Claude Code sent back, in order.
  std::vector<std::string> results() const {
    std::vector<std::string> texts;
    for (const ApiRequest& request : api.answered()) {
      for (const auto& block : request.tool_results()) {
        std::string text;
        if (block.contains("content") && block["content"].is_array()) {
          for (const auto& part : block["content"]) text += part.value("text", "");
        } else if (block.contains("content") && block["content"].is_string()) {
          text = block["content"].get<std::string>();
        }
        texts.push_back(text);
      }
    }
    return texts;
  }

  MessagesApi api;
  TempFolder home;
  std::string exe;
  platform::WindowHandle user = platform::NO_WINDOW;
  platform::WindowHandle mail = platform::NO_WINDOW;
};

}  // namespace

TEST_F(WindowDriveTest, ADriveAskedForInTheWindowRunsNarratedToItsEnd) {
  api.on_prompt("Save my draft in Mail",
                ApiAnswer::tool_use("mcp__selfdrive__start_drive", {{"task", "Save the draft in Mail."}}));
  api.on_tool_result(ApiAnswer::tool_use("mcp__selfdrive__choose_target",
                                         {{"key", mail_key()}, {"description", "Bring Mail forward."}}));
  api.on_tool_result(ApiAnswer::tool_use("mcp__selfdrive__look", json::object()));
  api.on_tool_result(
      ApiAnswer::text("Pressing Save for you now.")
          .then_tool_use("mcp__selfdrive__activate", {{"number", 2}, {"description", "Press the Save button."}}));
  api.on_tool_result(ApiAnswer::tool_use("mcp__selfdrive__end_drive", {{"summary", "Your draft is saved."}}));
  api.on_tool_result(ApiAnswer::text("The draft in Mail is saved."));
  open_real();
  type("Save my draft in Mail");
  ASSERT_TRUE(pump_until([&] { return has("The draft in Mail is saved."); }, 120)) << transcript_text();
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();

  // The conversation's instructions carry the Self Drive prompt, and its tools are named
  // (Claude Code offers a tool server's tools by name, to be loaded when wanted); they
  // reached the window's driver.
  const auto asked = first_asked("Save my draft in Mail");
  ASSERT_TRUE(asked.has_value());
  const std::string whole = asked->body.dump();
  EXPECT_NE(whole.find("mcp__selfdrive__start_drive"), std::string::npos);
  EXPECT_NE(whole.find("SELF DRIVE"), std::string::npos) << "the conversation prompt";
  EXPECT_EQ(invoked("Save"), 1);
  // The drive's own lines are under its label, and its voice told the user each step.
  EXPECT_TRUE(has("Self Drive")) << transcript_text();
  EXPECT_TRUE(has("Task: Save the draft in Mail.")) << transcript_text();
  EXPECT_TRUE(pump_until([&] { return voiced_line("The task is Save the draft in Mail. Supervised mode."); }, 10))
      << ::testing::PrintToString(voiced());
  EXPECT_TRUE(voiced_line("I will press the Save button"));
  EXPECT_TRUE(pump_until([&] { return voiced_line("Your draft is saved."); }, 10));
  EXPECT_TRUE(pump_until([&] { return voiced_line("Finished driving."); }, 10));
  // While the drive was live the window spoke nothing of Claude's; after it, it does again.
  EXPECT_TRUE(has("Pressing Save for you now."));
  EXPECT_FALSE(said("Pressing Save for you now."));
  EXPECT_TRUE(pump_until([&] { return said("The draft in Mail is saved."); }, 10));
  EXPECT_EQ(platform::foreground_window(), user) << "the window in front when the turn began is handed back";
}

// Stop, pressed as its key in the message box while the drive waits for the user's answer
// to its question, stops the drive (not only the turn): the step is not taken, the drive's
// voice says so, the keys are given back and the window is ready again.
TEST_F(WindowDriveTest, StopEndsADriveWaitingOnTheUser) {
  api.on_prompt("Send the mail", ApiAnswer::tool_use("mcp__selfdrive__start_drive", {{"task", "Send the mail."}}));
  api.on_tool_result(ApiAnswer::tool_use("mcp__selfdrive__choose_target",
                                         {{"key", mail_key()}, {"description", "Bring Mail forward."}}));
  api.on_tool_result(ApiAnswer::tool_use("mcp__selfdrive__look", json::object()));
  api.on_tool_result(
      ApiAnswer::tool_use("mcp__selfdrive__activate", {{"number", 1}, {"description", "Press the Send button."}}));
  save_setting("selfdrive_chat_mode", "step by step");  // the user's own choice: every step is asked
  open_real();
  type("Send the mail");
  ASSERT_TRUE(pump_until([&] { return voiced_line("I will press the Send button. Continue?"); }, 120))
      << ::testing::PrintToString(voiced()) << transcript_text();
  EXPECT_TRUE(voiced_line("Step by step mode.")) << ::testing::PrintToString(voiced());
  // The drive is waiting on the user: live, the turn in flight, the step not taken, and it
  // stays so while nobody answers.
  pump_until([] { return false; }, 1.0);
  ASSERT_NE(frame->drive(), nullptr);
  ASSERT_TRUE(frame->drive()->active()) << transcript_text();
  EXPECT_EQ(frame->state_field(), "Working");
  EXPECT_EQ(invoked("Send"), 0);
  EXPECT_GT(sim::hot_keys_held(), 0) << "the drive holds its keys while it asks";

  wxUIActionSimulator keyboard;
  frame->transcript().message_box()->SetFocus();
  pump();
  keyboard.Char('.', wxMOD_CONTROL);
  EXPECT_TRUE(pump_until([&] { return voiced_line("Stopped."); }, 20)) << ::testing::PrintToString(voiced());
  EXPECT_TRUE(pump_until([&] { return !frame->drive()->active(); }, 20)) << "the drive ended";
  EXPECT_TRUE(pump_until([&] { return ready(); }, 60)) << frame->state_field();
  EXPECT_TRUE(pump_until([&] { return sim::hot_keys_held() == 0; }, 10)) << "the drive gave its keys back";
  EXPECT_EQ(invoked("Send"), 0) << "nothing was sent";
  // Claude heard of nothing after the look but, when its answer went out before the turn
  // was interrupted, the stopped step.
  pump_until([] { return false; }, 1.0);
  auto texts = results();
  ASSERT_GE(texts.size(), 3u) << ::testing::PrintToString(texts);
  EXPECT_NE(texts[2].find("1: button 'Send'"), std::string::npos) << "the look before the step";
  texts.erase(texts.begin(), texts.begin() + 3);
  for (const auto& text : texts) {
    EXPECT_EQ(text, "stopped. The user stopped the run. Do not try anything else.");
  }
  EXPECT_LE(texts.size(), 1u);
}
