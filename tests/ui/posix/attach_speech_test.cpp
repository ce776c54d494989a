// What the Insert-a-file dialog says, read from the Linux stand-in's record of
// notifications, and the real Open dialog behind Browse.
#include <wx/filedlg.h>
#include <wx/frame.h>

#include "ui/attach_fixture.h"
#include "ui/posix/notice_record.h"

namespace vellora::test {
namespace {

using AttachSpeechTest = AttachFixture;

// The sentences the dialog said since the last clear.
std::vector<std::string> said() {
  std::vector<std::string> texts;
  for (const auto& notice : ui::recorded_notices()) {
    EXPECT_EQ(notice.element, "Insert a file");
    EXPECT_EQ(notice.processing, ui::MOST_RECENT);
    EXPECT_EQ(notice.activity, "status");
    texts.push_back(notice.text);
  }
  return texts;
}

// Waits for the dialog to be the active window, where it speaks.
void wait_active(wxTopLevelWindow* window) {
  window->Raise();
  ASSERT_TRUE(pump_until([&] { return window->IsActive(); })) << "the dialog never became active";
}

TEST_F(AttachSpeechTest, CountsAreSaidForTypedSearchesOnly) {
  make();
  run([&] {
    wait_active(dialog.get());
    ui::clear_recorded_notices();
    dialog->show("", {"a.txt", "b.txt"}, "");
    EXPECT_EQ(said(), std::vector<std::string>{}) << "the opening search says nothing";
    type("abc");
    ASSERT_TRUE(pump_until([&] { return asks.size() == 2; }));
    dialog->show("abc", {"abc.txt"}, "");
    EXPECT_EQ(said(), std::vector<std::string>{"1 match."});
    ui::clear_recorded_notices();
    // Right after a start: empty, asked again, empty again.
    type("d");
    ASSERT_TRUE(pump_until([&] { return asks.size() == 3; }));
    dialog->show("abcd", {}, "");
    EXPECT_EQ(said(), std::vector<std::string>{});
    ASSERT_TRUE(pump_until([&] { return asks.size() == 4; }));
    dialog->show("abcd", {}, "");
    EXPECT_EQ(said(), std::vector<std::string>{"No matches."});
    ui::clear_recorded_notices();
    click(dialog->insert);
    EXPECT_EQ(said(), std::vector<std::string>{"Nothing is selected."});
    press_escape(dialog.get());
  });
}

TEST_F(AttachSpeechTest, WithoutAnEngineTheFirstTypedSearchSaysSoAtOnce) {
  make(ui::pick_with_open_dialog, true);
  run([&] {
    wait_active(dialog.get());
    ui::clear_recorded_notices();
    type("x");
    ASSERT_TRUE(pump_until([&] { return asks.size() == 2; }));
    EXPECT_EQ(said(), std::vector<std::string>{"Claude is not running."});
    press_escape(dialog.get());
  });
}

TEST_F(AttachSpeechTest, NothingIsSaidWhileTheDialogIsNotActive) {
  make();
  dialog->Show();
  wxFrame other(nullptr, wxID_ANY, "other");
  other.Show();
  other.Raise();
  ASSERT_TRUE(pump_until([&] { return other.IsActive() && !dialog->IsActive(); }));
  ASSERT_TRUE(pump_until([&] { return !asks.empty(); }));
  ui::clear_recorded_notices();
  type("abc");
  ASSERT_TRUE(pump_until([&] { return asks.size() == 2; }));
  dialog->show("abc", {"abc.txt"}, "");
  EXPECT_EQ(said(), std::vector<std::string>{});
  dialog->Hide();
}

TEST_F(AttachSpeechTest, BrowseOpensTheOpenDialogForSeveralExistingFiles) {
  make();
  int file_dialogs = 0;
  ModalAnswer answer([&](wxDialog* shown) {
    if (auto* picker = wxDynamicCast(shown, wxFileDialog)) {
      // The toolkit's file dialog passes the hook twice (its own entry, then the dialog's):
      // the second answer finds it closed.
      if (!picker->IsModal()) return;
      ++file_dialogs;
      EXPECT_EQ(picker->GetMessage(), "Insert a file");
      EXPECT_TRUE(picker->HasFdFlag(wxFD_MULTIPLE));
      EXPECT_TRUE(picker->HasFdFlag(wxFD_FILE_MUST_EXIST));
      EXPECT_TRUE(picker->HasFdFlag(wxFD_OPEN));
      picker->EndModal(wxID_CANCEL);
      return;
    }
    if (!pump_until([&] { return !asks.empty(); })) return;
    click(dialog->browse);
    EXPECT_TRUE(dialog->IsModal()) << "a cancelled Open dialog leaves this one open";
    press_escape(dialog.get());
  });
  EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
  EXPECT_EQ(file_dialogs, 1);
}

}  // namespace
}  // namespace vellora::test
