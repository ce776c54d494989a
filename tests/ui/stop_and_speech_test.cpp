// Stopping a turn and silencing a long reply on a real window under Xvfb, with the keys
// pressed as the keyboard presses them: focus ends in the message box with its draft, and
// the reply's pieces still waiting to be said are dropped.
#include <gtest/gtest.h>

#include <string>

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "chat/markdown.h"
#include "chat/reply_speech.h"
#include "chat/transcript.h"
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

// A reply of about 2 MB: numbered lines, a link in every third.
std::string very_long_reply() {
  std::string text;
  for (int i = 0; text.size() < 2 * 1024 * 1024; ++i) {
    text += "Line " + std::to_string(i) + " of the reply, with **some** words and `code`";
    if (i % 3 == 0) text += " and https://example.com/page/" + std::to_string(i);
    text += "\n";
  }
  return text;
}

// How many of the pieces said hold `mark`, which each piece of the reply holds.
std::size_t pieces_said(const std::string& mark = "Paragraph ") {
  std::size_t n = 0;
  for (const auto& notice : ui::recorded_notices()) {
    if (notice.text.find(mark) != std::string::npos) ++n;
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

// A 2 MB reply is still being drawn when Ctrl+. or Ctrl+Shift+S is pressed: the key is
// answered at once, before the reply's end is on screen; the reply is then drawn whole, and
// after speech is turned off none of it is said.
TEST_F(MainFrameTest, StopAndSpeechOffAreAnsweredWhileAVeryLongReplyIsDrawnAndTheReplyIsKeptWhole) {
  const std::string reply = very_long_reply();
  const std::string last_line = reply.substr(reply.rfind('\n', reply.size() - 2) + 1, 20);
  enum class Key { stop, speech_off };
  for (Key key : {Key::stop, Key::speech_off}) {
    SCOPED_TRACE(key == Key::stop ? "Ctrl+." : "Ctrl+Shift+S");
    std::vector<json> steps = {handshake(), {{"expect", "user"}, {"echo", ECHO_UUID}}, assistant(reply)};
    if (key == Key::stop) {
      steps.push_back({{"expect", "control_request"}, {"subtype", "interrupt"}});
      steps.push_back({{"reply", json::object()}});
      steps.push_back(result("aborted_streaming"));
    } else {
      steps.push_back(result());
    }
    steps.push_back({{"stall", true}});
    ui::clear_recorded_notices();
    save_setting("speak_responses", true);
    open(steps);
    ASSERT_TRUE(pump_until([&] { return ready(); }, 30));
    wxUIActionSimulator keyboard;  // made first: making one runs the loop
    frame->transcript().message_box()->SetFocus();
    pump();
    type("tell me everything");
    auto& view = frame->transcript();
    const std::size_t before = view.model().messages().size();
    const auto has_reply = [&] {
      return view.model().messages().size() > before && view.model().length() > 1024 * 1024;
    };
    const auto drawn_whole = [&] { return view.chat().length() == static_cast<long>(view.model().length()); };
    const std::size_t taken_before = view.ahead()->taken();
    ASSERT_TRUE(pass_by_pass_until(has_reply, 60));
    ASSERT_FALSE(drawn_whole()) << "the whole reply went on screen in the pass that brought it";
    // Its markdown was rendered on the engine's thread as it came, not in the window's pass.
    EXPECT_EQ(view.ahead()->taken(), taken_before + 1) << "the reply was rendered in the pass that brought it";
    EXPECT_EQ(view.ahead()->held(), 0u);

    if (key == Key::stop)
      keyboard.Char('.', wxMOD_CONTROL);
    else
      keyboard.Char('S', wxMOD_CONTROL | wxMOD_SHIFT);
    const auto answered = [&] {
      return key == Key::stop ? frame->state_field() == "Stopping..." : said("Speaking responses is off");
    };
    bool end_on_screen_when_answered = true;
    ASSERT_TRUE(pass_by_pass_until(
        [&] {
          if (!answered()) return false;
          end_on_screen_when_answered = drawn_whole();
          return true;
        },
        30));
    EXPECT_FALSE(end_on_screen_when_answered) << "the key waited for the whole reply";
    const std::size_t said_then = pieces_said("of the reply");
    EXPECT_GT(said_then, 0u) << "the reply's first piece was said as it came";

    ASSERT_TRUE(pump_until(drawn_whole, 120));
    const std::string text = transcript_text();
    EXPECT_NE(text.find(last_line), std::string::npos) << "the reply's end is lost";
    const chat::Rendered rendered = chat::render(reply);
    EXPECT_NE(text.find(rendered.text()), std::string::npos) << "the reply on screen is not its markdown rendered";
    EXPECT_EQ(chat::scoped(view.model().links(), std::nullopt).first.size(), rendered.links.size());
    if (key == Key::stop) {
      EXPECT_TRUE(pump_until([&] { return said("Stopped."); }, 30));
    }
    EXPECT_TRUE(pump_until([&] { return view.pieces_waiting() == 0; }, 5));
    wxMilliSleep(3 * chat::CHUNK_GAP_MS);
    pump();
    EXPECT_EQ(pieces_said("of the reply"), said_then) << "the reply was said on after the key";
    frame->close_for_good();
    frame = nullptr;
    pump();
    platform::workers::wait_all(std::chrono::seconds(20));
  }
}

}  // namespace vellora::test
