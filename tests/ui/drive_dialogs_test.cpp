// A drive's pause dialog and take-over dialog as real windows: one pause dialog at a time,
// one answer from it however it is closed, and the take-over box sending with Enter.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <wx/frame.h>
#include <wx/toplevel.h>

#include "ui/dialogs/drive_dialogs.h"
#include "ui/gui_util.h"
#include "ui/modal_answer.h"
#include "ui/wx_text.h"

namespace vellora::test {
namespace {

// The pause dialogs on screen now.
int pause_dialogs() {
  int count = 0;
  for (wxWindow* window : wxTopLevelWindows) {
    if (dynamic_cast<ui::PauseDialog*>(window) && !window->IsBeingDeleted()) ++count;
  }
  return count;
}

class PauseWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    window.close();
    pump();
  }
  ui::PauseWindow window;
  std::vector<std::string> answers;
  std::function<void(const std::string&)> choose = [this](const std::string& answer) { answers.push_back(answer); };
};

TEST_F(PauseWindowTest, TwoOpeningsLeaveOneDialogShowingTheSecondText) {
  window.update("nothing on screen yet");
  pump();
  EXPECT_EQ(pause_dialogs(), 0) << "an update with no dialog does nothing";
  window.open("You pressed a key, so Self Drive has paused.\nThe task: test.", choose);
  window.open("You used the mouse, so Self Drive has paused.\nThe task: test.", choose);
  ASSERT_TRUE(pump_until([&] { return window.dialog() != nullptr; }));
  pump();
  EXPECT_EQ(pause_dialogs(), 1);
  ui::PauseDialog* dialog = window.dialog();
  EXPECT_EQ(ui::utf8(dialog->GetTitle()), "Self Drive paused");
  EXPECT_EQ(ui::utf8(dialog->facts->GetValue()), "You used the mouse, so Self Drive has paused.\nThe task: test.");
  EXPECT_EQ(dialog->GetParent(), nullptr) << "unowned, so it has its own place in Alt+Tab";
  EXPECT_EQ(dialog->GetDefaultItem(), dialog->continue_button);
  EXPECT_EQ(ui::utf8(dialog->take_over_button->GetLabel()), "&Take over");
  EXPECT_EQ(ui::utf8(dialog->stop_button->GetLabel()), "&Stop drive");

  window.update("You pressed a key, so Self Drive has paused.\nClaude was about to press Send.");
  pump();
  EXPECT_EQ(ui::utf8(dialog->facts->GetValue()),
            "You pressed a key, so Self Drive has paused.\nClaude was about to press Send.");
  EXPECT_EQ(dialog->facts->GetInsertionPoint(), 0);
  window.close();
  ASSERT_TRUE(pump_until([&] { return pause_dialogs() == 0; }));
  EXPECT_TRUE(answers.empty()) << "taking the window down passes no answer";
}

TEST_F(PauseWindowTest, EscapeAndTheCloseBoxAnswerContinueAndOnlyOneAnswerPasses) {
  struct Case {
    const char* why;
    std::function<void(ui::PauseDialog*)> act;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"Escape", [](ui::PauseDialog* d) { press_escape(d); }, {"continue"}},
      {"the close box", [](ui::PauseDialog* d) { d->Close(); }, {"continue"}},
      {"Stop drive pressed twice quickly",
       [](ui::PauseDialog* d) {
         click(d->stop_button);
         click(d->stop_button);
       },
       {"abort"}},
      {"Take over", [](ui::PauseDialog* d) { click(d->take_over_button); }, {"take_over"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    answers.clear();
    window.open("You pressed a key, so Self Drive has paused.", choose);
    ASSERT_TRUE(pump_until([&] { return window.dialog() != nullptr; }));
    c.act(window.dialog());
    ASSERT_TRUE(pump_until([&] { return window.dialog() == nullptr && pause_dialogs() == 0; }));
    EXPECT_EQ(answers, c.answers);
  }
}

// Opens the take-over dialog from a thread of the run, as a drive does, and answers it
// through `act` inside its modal loop.
std::string take_over(wxWindow* parent, const std::function<void(ui::TakeOverDialog*)>& act) {
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* take = dynamic_cast<ui::TakeOverDialog*>(dialog);
    ASSERT_NE(take, nullptr);
    act(take);
  });
  std::string result;
  bool done = false;
  std::thread run([&] {
    result = ui::ask_take_over(parent, "Claude was about to: press Send. What should it do instead?");
    done = true;
  });
  EXPECT_TRUE(pump_until([&] { return done; }, 20));
  run.join();
  return result;
}

TEST(TakeOverDialog, EnterSendsTheTrimmedInstructionAndCancelSendsNothing) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Vellora");
  frame->Show();
  std::string label;
  bool modal_after_shift_enter = false;
  const std::string sent = take_over(frame, [&](ui::TakeOverDialog* d) {
    // The label is wrapped at the dialog's width: its words, whatever the line breaks.
    label = ui::utf8(d->label->GetLabelText());
    std::replace(label.begin(), label.end(), '\n', ' ');
    EXPECT_EQ(ui::utf8(d->GetTitle()), "Take over");
    EXPECT_EQ(wxWindow::FindFocus(), d->box) << "the box takes focus, its label being its name";
    d->box->SetValue("  Save it as a draft.\n\n ");
    wxKeyEvent shift_enter(wxEVT_CHAR_HOOK);
    shift_enter.m_keyCode = WXK_RETURN;
    shift_enter.SetShiftDown(true);
    shift_enter.SetEventObject(d->box);
    d->box->GetEventHandler()->ProcessEvent(shift_enter);
    modal_after_shift_enter = d->IsModal();
    press_key(d, WXK_RETURN);
  });
  EXPECT_TRUE(modal_after_shift_enter) << "Shift+Enter is a new line, not a send";
  EXPECT_EQ(sent, "Save it as a draft.");
  EXPECT_EQ(label,
            "Claude was about to: press Send. What should it do instead? Enter sends it and the run carries on. "
            "Shift+Enter starts a new line. Leave it empty to carry on with no instruction.");

  EXPECT_EQ(take_over(frame, [](ui::TakeOverDialog* d) { press_key(d, WXK_NUMPAD_ENTER); }), "")
      << "Enter in an empty box carries on with no instruction";
  EXPECT_EQ(take_over(frame,
                      [](ui::TakeOverDialog* d) {
                        d->box->SetValue("Do it differently");
                        press_button(d, wxID_CANCEL);
                      }),
            "")
      << "Cancel sends nothing, whatever was typed";
  EXPECT_EQ(take_over(frame,
                      [](ui::TakeOverDialog* d) {
                        d->box->SetValue(" Press OK instead ");
                        press_button(d, wxID_OK);
                      }),
            "Press OK instead");
  frame->Destroy();
  pump();
}

}  // namespace
}  // namespace vellora::test
