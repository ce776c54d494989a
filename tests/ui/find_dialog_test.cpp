#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include "gui_util.h"
#include "modal_answer.h"
#include "ui/dialogs/find_dialog.h"

using namespace vellora::ui;
using vellora::test::ModalAnswer;

namespace {
struct FindRun {
  int result = 0;
  std::vector<std::string> searched;
  wxString shown_value;
  long sel_from = -1, sel_to = -1;
};

// Shows a Find dialog over `last` and lets `act` answer it.
FindRun run_find(const std::string& last, std::function<void(FindDialog*)> act) {
  FindRun run;
  ModalAnswer answer([&](wxDialog* d) {
    auto* dialog = static_cast<FindDialog*>(d);
    run.shown_value = dialog->entry()->GetValue();
    dialog->entry()->GetSelection(&run.sel_from, &run.sel_to);
    act(dialog);
  });
  FindDialog dialog(nullptr, last, [&](const std::string& text) { run.searched.push_back(text); });
  run.result = dialog.ShowModal();
  return run;
}

}  // namespace

TEST(FindDialog, OpensWithTheLastSearchSelectedAndFindSearchesBeforeClosing) {
  FindRun run = run_find("  old text", [](FindDialog* d) { vellora::test::press_button(d, wxID_OK); });
  EXPECT_EQ(run.shown_value, "  old text");
  EXPECT_EQ(run.sel_from, 0);
  EXPECT_EQ(run.sel_to, 10);
  EXPECT_EQ(run.result, wxID_OK);
  EXPECT_EQ(run.searched, std::vector<std::string>{"  old text"}) << "spaces included, unchanged";
}

TEST(FindDialog, EnterInTheEntryPressesFind) {
  FindRun run = run_find("", [](FindDialog* d) {
    d->entry()->ChangeValue(wxString::FromUTF8("héllo"));
    wxCommandEvent enter(wxEVT_TEXT_ENTER, d->entry()->GetId());
    enter.SetEventObject(d->entry());
    d->entry()->GetEventHandler()->ProcessEvent(enter);
  });
  EXPECT_EQ(run.result, wxID_OK);
  EXPECT_EQ(run.searched, std::vector<std::string>{"héllo"});
}

TEST(FindDialog, EmptyFindClosesWithOkAndSearchesNothing) {
  FindRun run = run_find("", [](FindDialog* d) { vellora::test::press_button(d, wxID_OK); });
  EXPECT_EQ(run.result, wxID_OK);
  EXPECT_TRUE(run.searched.empty());
}

TEST(FindDialog, EscapeCancelsAndCallsNothing) {
  FindRun run = run_find("abc", [](FindDialog* d) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(d->entry());
    d->GetEventHandler()->ProcessEvent(key);
  });
  EXPECT_EQ(run.result, wxID_CANCEL);
  EXPECT_TRUE(run.searched.empty());
}
