// Stopping a turn and silencing a long reply on a real window under Xvfb, with the keys
// pressed as the keyboard presses them: focus ends in the message box with its draft, and
// the reply's pieces still waiting to be said are dropped.
#include <gtest/gtest.h>

#include <string>

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "chat/reply_speech.h"
#include "platform/workers.h"
#include "ui/gui_util.h"
#include "ui/main_frame_fixture.h"
#include "ui/main_window/main_frame.h"
#include "ui/main_window/native_transcript.h"

namespace vellora::test {
namespace {

// A reply long enough to be said in many pieces: eighty paragraphs of about 600 characters.
std::string long_reply() {
  std::string text;
  for (int i = 0; i < 80; ++i) {
    text += "Paragraph " + std::to_string(i) + ".";
    for (int w = 0; w < 70; ++w) text += " wording";
    text += "\n\n";
  }
  return text;
}

std::size_t pieces_said() {
  std::size_t n = 0;
  for (const auto& notice : ui::recorded_notices()) {
    if (notice.text.find("Paragraph ") != std::string::npos) ++n;
  }
  return n;
}

}  // namespace

TEST_F(MainFrameTest, TheStopButtonPressedByKeyLeavesFocusInTheMessageBoxWithTheDraft) {
  std::vector<json> steps = {handshake()};
  for (auto& step : turn_stopped_midway()) steps.push_back(std::move(step));
  steps.push_back({{"stall", true}});
  open(steps);
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30));
  type("do something long");
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("Working on it.") != std::string::npos; }, 30));
  wxTextCtrl* box = frame->transcript().message_box();
  box->ChangeValue("half a thought");
  wxButton* stop = frame->transcript().stop_button();
  ASSERT_TRUE(stop->IsEnabled());
  stop->SetFocus();
  pump();
  ASSERT_EQ(wxWindow::FindFocus(), stop);
  wxUIActionSimulator keyboard;
  keyboard.Char(WXK_SPACE);
  ASSERT_TRUE(pump_until([&] { return said("Stopped."); }, 30));
  pump();
  EXPECT_EQ(wxWindow::FindFocus(), box) << "focus is not in the message box after Stop";
  // A letter typed next goes into the draft, not to the transcript's jump keys.
  keyboard.Char('i');
  pump_until([&] { return box->GetValue().EndsWith("i"); }, 5);
  EXPECT_EQ(box->GetValue(), "half a thoughti");
}

TEST_F(MainFrameTest, SpeechOffStopAndANewPromptDropTheReplyPiecesStillWaiting) {
  enum class How { speech_off, stop, new_prompt };
  for (How how : {How::speech_off, How::stop, How::new_prompt}) {
    SCOPED_TRACE(static_cast<int>(how));
    std::vector<json> steps = {handshake(), {{"expect", "user"}, {"echo", ECHO_UUID}}, assistant(long_reply())};
    if (how == How::stop) {
      steps.push_back({{"expect", "control_request"}, {"subtype", "interrupt"}});
      steps.push_back({{"reply", json::object()}});
      steps.push_back(result("aborted_streaming"));
    } else {
      steps.push_back(result());
    }
    steps.push_back({{"expect", "user"}, {"echo", "22222222-2222-3333-4444-555555555555"}});
    steps.push_back({{"stall", true}});
    ui::clear_recorded_notices();
    save_setting("speak_responses", true);  // the first case turned it off
    open(steps);
    ASSERT_TRUE(pump_until([&] { return ready(); }, 30));
    type("tell me a lot");
    ASSERT_TRUE(pump_until([&] { return pieces_said() > 0; }, 30));
    ASSERT_GT(frame->transcript().pieces_waiting(), 3u);
    wxUIActionSimulator keyboard;
    frame->transcript().message_box()->SetFocus();
    pump();
    switch (how) {
      case How::speech_off: keyboard.Char('S', wxMOD_CONTROL | wxMOD_SHIFT); break;
      case How::stop: keyboard.Char('.', wxMOD_CONTROL); break;
      case How::new_prompt:
        ASSERT_TRUE(pump_until([&] { return ready(); }, 30));
        type("something else");
        break;
    }
    EXPECT_TRUE(pump_until([&] { return frame->transcript().pieces_waiting() == 0; }, 2));
    const std::size_t said_then = pieces_said();
    // Three gaps later nothing more of the reply was said.
    wxMilliSleep(3 * chat::CHUNK_GAP_MS);
    pump();
    EXPECT_EQ(pieces_said(), said_then);
    frame->close_for_good();
    frame = nullptr;
    pump();
    platform::workers::wait_all(std::chrono::seconds(20));
  }
}

}  // namespace vellora::test
