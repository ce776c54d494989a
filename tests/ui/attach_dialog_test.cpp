// The Insert-a-file dialog: searching as the user types, answers out of order, the retry
// of an empty answer, stepping into folders, choosing files and browsing.
#include "ui/attach_fixture.h"
#include "ui/dialog_parts.h"
#include "ui/list_drive.h"

namespace vellora::test {
namespace {

using AttachDialogTest = AttachFixture;

TEST_F(AttachDialogTest, OpensOnTheEmptyQuerysAnswer) {
  make();
  EXPECT_EQ(dialog->GetTitle(), "Insert a file");
  EXPECT_EQ(dialog->insert->GetLabel(), "&Insert");
  EXPECT_EQ(dialog->browse->GetLabel(), "&Browse other folders...");
  EXPECT_EQ(dialog->GetDefaultItem(), dialog->insert);
  EXPECT_EQ(dialog->insert->GetId(), wxID_OK);
  const int result = run([&] {
    EXPECT_EQ(asks, std::vector<std::string>{""});
    dialog->show("", {"README.md", "src/", "src/main.cpp"}, "");
    EXPECT_EQ(ui::list_rows(dialog->list), (std::vector<std::string>{"README.md", "src folder", "main.cpp, in src"}));
    EXPECT_EQ(dialog->list->GetSelection(), 0);
    press_escape(dialog.get());
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_TRUE(dialog->chosen.empty());
}

TEST_F(AttachDialogTest, TypingAsksOneSearchAfterTheLastLetterAndDropsStaleAnswers) {
  make();
  const int result = run([&] {
    dialog->show("", {"a.txt"}, "");
    type("m");
    type("a");
    type("i");
    ASSERT_TRUE(pump_until([&] { return asks.size() >= 2; }));
    EXPECT_EQ(asks, (std::vector<std::string>{"", "mai"})) << "one search, for all three letters";
    // An answer for an earlier query arrives after the current one was asked: dropped.
    dialog->show("ma", {"stale.txt"}, "");
    EXPECT_EQ(ui::list_rows(dialog->list), std::vector<std::string>{"a.txt"});
    dialog->show("mai", {"src/main.cpp", "main.h"}, "");
    EXPECT_EQ(ui::list_rows(dialog->list), (std::vector<std::string>{"main.cpp, in src", "main.h"}));
    press_escape(dialog.get());
  });
  EXPECT_EQ(result, wxID_CANCEL);
}

TEST_F(AttachDialogTest, AnEmptyAnswerIsAskedOnceMore) {
  make();
  const int result = run([&] {
    dialog->show("", {}, "");
    type("zz");
    ASSERT_TRUE(pump_until([&] { return asks.size() == 2; }));
    dialog->show("zz", {}, "");
    ASSERT_TRUE(pump_until([&] { return asks.size() == 3; }));
    EXPECT_EQ(asks.back(), "zz");
    dialog->show("zz", {}, "");
    dialog->show("zz", {}, "");
    // Nothing more is asked: wait for a search that should not come as long as the retry
    // would have taken, then look.
    bool more = pump_until([&] { return asks.size() > 3; }, 2.5);
    EXPECT_FALSE(more) << "a later empty answer for the same query is not retried";
    press_escape(dialog.get());
  });
  EXPECT_EQ(result, wxID_CANCEL);
}

TEST_F(AttachDialogTest, AFolderRowOpensTheFolderAndAFileRowEndsTheDialog) {
  make();
  const int result = run([&] {
    dialog->show("", {"src/", "README.md"}, "");
    click(dialog->insert);
    EXPECT_TRUE(dialog->IsModal());
    EXPECT_EQ(dialog->search->GetValue(), "src\\");
    EXPECT_EQ(dialog->search->GetInsertionPoint(), dialog->search->GetLastPosition());
    EXPECT_EQ(asks, (std::vector<std::string>{"", "src\\"})) << "asked at once, no typing timer";
    dialog->show("src\\", {"src/lib/", "src/main.cpp"}, "");
    double_click_row(dialog->list, 1);
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog->chosen, std::vector<std::string>{joined("src/main.cpp")});
  // The folder's own contents were asked for once only (the typing timer never ran).
  EXPECT_EQ(asks.size(), 2u);
}

TEST_F(AttachDialogTest, InsertWithNothingSelectedStaysOpen) {
  make();
  const int result = run([&] {
    dialog->show("", {}, "");
    click(dialog->insert);
    EXPECT_TRUE(dialog->IsModal());
    EXPECT_TRUE(dialog->chosen.empty());
    dialog->show("", {"a.txt"}, "");
    select_row(dialog->list, wxNOT_FOUND);
    click(dialog->insert);
    EXPECT_TRUE(dialog->IsModal());
    press_escape(dialog.get());
  });
  EXPECT_EQ(result, wxID_CANCEL);
}

TEST_F(AttachDialogTest, BrowsingTakesEveryPickedFileOrLeavesTheSearchAsItWas) {
  const std::vector<std::string> picked = {"/elsewhere/a.txt", "/elsewhere/b.txt", "/elsewhere/c d.txt"};
  int picks = 0;
  bool cancel = true;
  make([&](wxWindow* parent) -> std::optional<std::vector<std::string>> {
    ++picks;
    EXPECT_EQ(parent, dialog.get()) << "the Open dialog opens over this one";
    if (cancel) return std::nullopt;
    return picked;
  });
  const int result = run([&] {
    dialog->show("", {"a.txt"}, "");
    dialog->search->ChangeValue("half typed");
    click(dialog->browse);
    EXPECT_TRUE(dialog->IsModal());
    EXPECT_EQ(dialog->search->GetValue(), "half typed");
    EXPECT_EQ(ui::list_rows(dialog->list), std::vector<std::string>{"a.txt"});
    cancel = false;
    click(dialog->browse);
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(picks, 2);
  EXPECT_EQ(dialog->chosen, picked);
}

TEST_F(AttachDialogTest, DownArrowMovesToTheListOnlyWhenThereAreResults) {
  make();
  const int result = run([&] {
    dialog->show("", {}, "");
    dialog->search->SetFocus();
    ASSERT_TRUE(pump_until([&] { return wxWindow::FindFocus() == dialog->search; }));
    press_down();
    pump();
    EXPECT_EQ(wxWindow::FindFocus(), dialog->search);
    dialog->show("", {"a.txt", "b.txt"}, "");
    press_down();
    EXPECT_TRUE(pump_until([&] { return wxWindow::FindFocus() == dialog->list; }));
    press_escape(dialog.get());
  });
  EXPECT_EQ(result, wxID_CANCEL);
}

}  // namespace
}  // namespace vellora::test
