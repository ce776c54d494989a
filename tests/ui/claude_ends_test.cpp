// Claude Code ending by itself under a real window: a real child process that exits during
// a turn. The end is written and spoken, the state field says so, and the next prompt starts
// Claude Code again in the same conversation and is sent once it is ready.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <wx/textctrl.h>

#include "ui/gui_util.h"
#include "ui/main_frame_fixture.h"
#include "ui/main_window/main_frame.h"
#include "ui/main_window/native_transcript.h"
#include "window_logic/main_window/main_frame.h"

namespace vellora::test {

TEST_F(MainFrameTest, APromptAfterClaudeCodeDiedStartsItAgainResumingTheSession) {
  const std::string session = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
  // Each run of the stand-in plays this from the start: a turn, then it ends with code 9.
  open({handshake(),
        {{"expect", "user"}, {"echo", ECHO_UUID}},
        {{"send", {{"type", "system"}, {"subtype", "init"}, {"session_id", session}}}},
        assistant("Half a reply"),
        {{"exit", 9}}});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  type("first question");
  ASSERT_TRUE(pump_until([&] { return said("Claude Code stopped unexpectedly (exit code 9)."); }, 30))
      << transcript_text();
  EXPECT_TRUE(said("Your next message starts Claude Code again in this conversation."));
  EXPECT_TRUE(pump_until([&] { return frame->state_field() == NOT_RUNNING_STATE; }, 10)) << frame->state_field();

  ui::clear_recorded_notices();
  type("second question");
  EXPECT_TRUE(said("Claude Code had stopped, so it is starting again in this conversation."));
  ASSERT_TRUE(pump_until([&] { return said("Claude Code is running again."); }, 30)) << transcript_text();
  // Sent to the new Claude Code, which was started on the same session.
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("second question") != std::string::npos; }, 30));
  const std::string argv = [&] {
    std::ifstream in(folder.path() / "argv.json");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  EXPECT_NE(argv.find("--resume=" + session), std::string::npos) << argv;
  EXPECT_NE(transcript_text().find("first question"), std::string::npos) << "the conversation shown was kept";
  EXPECT_FALSE(said("Claude Code has stopped, so the message could not be sent."));
}

}  // namespace vellora::test
