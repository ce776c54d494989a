// The Copy code, Rewind, Resume-conversation and About dialogs as real modal windows on
// real data, answered from inside their loops.
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "conversation/rewind_points.h"
#include "conversation/saved_sessions.h"
#include "conversation/session_files.h"
#include "store/app_version.h"
#include "ui/dialog_parts.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/copy_code_dialog.h"
#include "ui/dialogs/rewind_dialog.h"
#include "ui/dialogs/session_dialog.h"
#include "ui/gui_util.h"
#include "ui/list_drive.h"
#include "ui/modal_answer.h"

namespace vellora::ui {
namespace {

using test::click;
using test::double_click_row;
using test::ModalAnswer;
using test::press_escape;
using test::select_row;

std::string text_of(const wxTextCtrl* box) { return box->GetValue().utf8_string(); }

// Shows `dialog` modally, running `act` once it is up; answers the modal result.
template <typename Dialog>
int run_modal(Dialog& dialog, const std::function<void(Dialog&)>& act) {
  ModalAnswer answer([&](wxDialog*) { act(dialog); });
  const int result = dialog.ShowModal();
  EXPECT_EQ(answer.shown, 1);
  return result;
}

wxButton* button_labelled(wxWindow* dialog, const char* label) {
  for (wxWindow* child : dialog->GetChildren()) {
    if (auto* button = wxDynamicCast(child, wxButton); button && button->GetLabel() == label) return button;
    if (auto* found = button_labelled(child, label)) return found;
  }
  return nullptr;
}

bool has_label(wxWindow* dialog, const char* text) {
  for (wxWindow* child : dialog->GetChildren()) {
    if (auto* label = wxDynamicCast(child, wxStaticText); label && label->GetLabel() == text) return true;
    if (has_label(child, text)) return true;
  }
  return false;
}

// --- Copy code -------------------------------------------------------------------------

const std::vector<copy_code::CodeItem> CODE = {
    {"npm install", false},
    {"\n\nfirst();\nsecond();\nthird();", true},
    {"echo one", true},
};

TEST(CopyCodeDialog, NamesEveryItemAndPreviewsTheSelectedOne) {
  for (bool here : {true, false}) {
    CopyCodeDialog dialog(nullptr, CODE, here);
    EXPECT_EQ(dialog.GetTitle(), "Copy code");
    EXPECT_EQ(dialog.list->GetName(), "Code items");
    EXPECT_EQ(dialog.preview->GetName(), "Preview");
    EXPECT_TRUE(dialog.preview->HasFlag(wxTE_READONLY));
    EXPECT_TRUE(dialog.preview->HasFlag(wxTE_DONTWRAP));
    EXPECT_TRUE(has_label(&dialog, here ? "Code in this message:" : "Code in the latest reply:"));
    EXPECT_TRUE(has_label(&dialog, "Code &items:"));
    EXPECT_TRUE(has_label(&dialog, "&Preview:"));
    EXPECT_EQ(list_rows(dialog.list), (std::vector<std::string>{"Command: npm install", "Code block, 5 lines: first();",
                                                                "Code block, 1 line: echo one"}));
    EXPECT_EQ(dialog.list->GetSelection(), 0);
    EXPECT_EQ(text_of(dialog.preview), "npm install");
  }
}

TEST(CopyCodeDialog, MovingDownThePreviewFollowsWithItsCaretAtTheStart) {
  CopyCodeDialog dialog(nullptr, CODE, true);
  const int result = run_modal<CopyCodeDialog>(dialog, [](CopyCodeDialog& d) {
    d.preview->SetInsertionPointEnd();
    select_row(d.list, 1);
    EXPECT_EQ(d.preview->GetValue(), wxString::FromUTF8(CODE[1].text));
    EXPECT_EQ(d.preview->GetInsertionPoint(), 0);
    select_row(d.list, wxNOT_FOUND);
    EXPECT_EQ(text_of(d.preview), "");
    select_row(d.list, 2);
    EXPECT_EQ(text_of(d.preview), "echo one");
    click(d.FindWindow(wxID_OK));
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog.selected_text, "echo one");
}

TEST(CopyCodeDialog, CopyDoubleClickEscapeAndNoSelection) {
  struct Case {
    const char* name;
    std::function<void(CopyCodeDialog&)> act;
    int result;
    std::optional<std::string> copied;  // what choose_code answers
  } cases[] = {
      {"Copy takes the first row", [](CopyCodeDialog& d) { click(d.FindWindow(wxID_OK)); }, wxID_OK, "npm install"},
      {"a double click copies its row", [](CopyCodeDialog& d) { double_click_row(d.list, 1); }, wxID_OK, CODE[1].text},
      {"Escape cancels", [](CopyCodeDialog& d) { press_escape(&d); }, wxID_CANCEL, std::nullopt},
      {"Cancel cancels", [](CopyCodeDialog& d) { click(d.FindWindow(wxID_CANCEL)); }, wxID_CANCEL, std::nullopt},
      {"OK with no row copies nothing",
       [](CopyCodeDialog& d) {
         select_row(d.list, wxNOT_FOUND);
         click(d.FindWindow(wxID_OK));
       },
       wxID_OK, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CopyCodeDialog dialog(nullptr, CODE, false);
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(wxID_OK));
    EXPECT_EQ(run_modal<CopyCodeDialog>(dialog, c.act), c.result);
    EXPECT_EQ(dialog.selected_text, c.copied.value_or(""));
    // The entry the window calls answers the same.
    ModalAnswer answer([&](wxDialog* d) { c.act(*static_cast<CopyCodeDialog*>(d)); });
    EXPECT_EQ(choose_code(nullptr, CODE, false), c.copied);
  }
}

// --- Rewind ----------------------------------------------------------------------------

TEST(RewindDialog, NewestPromptFirstAndSelected) {
  rewind_points::Checkpoints points;
  points.add("u1", "first prompt");
  points.add("u2", "fix the\nlogin\n  bug");
  points.add("u3", std::string(120, 'z'));
  RewindDialog dialog(nullptr, points.newest_first());
  EXPECT_EQ(dialog.GetTitle(), "Undo Claude's file changes");
  EXPECT_EQ(dialog.list->GetName(), "Your messages, newest first");
  EXPECT_EQ(list_rows(dialog.list),
            (std::vector<std::string>{std::string(100, 'z') + "...", "fix the login bug", "first prompt"}));
  EXPECT_EQ(dialog.list->GetSelection(), 0);
  EXPECT_EQ(dialog.GetDefaultItem(), button_labelled(&dialog, "C&ontinue"));
  EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(wxID_OK));
}

TEST(RewindDialog, ChoosingAPoint) {
  rewind_points::Checkpoints points;
  points.add("u1", "first prompt");
  points.add("u2", "second prompt");
  points.add("u3", "third prompt");
  struct Case {
    const char* name;
    std::function<void(RewindDialog&)> act;
    std::optional<RewindChoice> chosen;
  } cases[] = {
      {"Continue takes the newest", [](RewindDialog& d) { click(d.FindWindow(wxID_OK)); },
       RewindChoice{"u3", "third prompt"}},
      {"a double click takes its row", [](RewindDialog& d) { double_click_row(d.list, 2); },
       RewindChoice{"u1", "first prompt"}},
      {"no row: Continue stays open, Escape then cancels",
       [](RewindDialog& d) {
         select_row(d.list, wxNOT_FOUND);
         click(d.FindWindow(wxID_OK));
         EXPECT_TRUE(d.IsModal()) << "Continue with no row does nothing";
         press_escape(&d);
       },
       std::nullopt},
      {"Cancel chooses nothing",
       [](RewindDialog& d) {
         select_row(d.list, 1);
         click(d.FindWindow(wxID_CANCEL));
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RewindDialog dialog(nullptr, points.newest_first());
    const int result = run_modal<RewindDialog>(dialog, c.act);
    EXPECT_EQ(result, c.chosen ? wxID_OK : wxID_CANCEL);
    EXPECT_EQ(dialog.chosen, c.chosen);
    ModalAnswer answer([&](wxDialog* d) { c.act(*static_cast<RewindDialog*>(d)); });
    EXPECT_EQ(choose_rewind_point(nullptr, points.newest_first()), c.chosen);
  }
}

// --- Resume a conversation -------------------------------------------------------------

// Saved conversations of a project folder, as real session files in a temporary Claude
// Code configuration folder.
class SessionDialogTest : public testing::SessionFilesFixture {
 protected:
  // Writes a session whose first prompt is `prompt`, last modified `age` ago.
  void write_prompt(const std::string& id, const std::string& prompt, std::chrono::seconds age) {
    const nlohmann::json record = {{"type", "user"},
                                   {"uuid", id + "-u"},
                                   {"parentUuid", nullptr},
                                   {"message", {{"role", "user"}, {"content", prompt}}}};
    write_session(sessions_dir_of(project_), id, {record.dump()}, age);
  }
  std::vector<sdk::SessionInfo> listed() {
    const auto listing = list_recent_sessions(testing::utf8(std::filesystem::canonical(project_)));
    EXPECT_EQ(listing.error, "");
    return listing.sessions;
  }
};

constexpr const char* ID_1 = "11111111-1111-4111-8111-111111111111";
constexpr const char* ID_2 = "22222222-2222-4222-8222-222222222222";
constexpr const char* ID_3 = "33333333-3333-4333-8333-333333333333";

TEST_F(SessionDialogTest, ListsTheFoldersConversationsNewestFirst) {
  write_prompt(ID_1, "oldest prompt", std::chrono::hours(48));
  write_prompt(ID_2, "middle prompt", std::chrono::hours(2));
  write_prompt(ID_3, "newest prompt", std::chrono::seconds(5));
  const auto sessions = listed();
  ASSERT_EQ(sessions.size(), 3u);
  SessionDialog dialog(nullptr, sessions);
  EXPECT_EQ(dialog.GetTitle(), "Resume a conversation");
  EXPECT_EQ(dialog.list->GetName(), "Previous conversations");
  const auto rows = list_rows(dialog.list);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], format_session_label(sessions[i]));
  EXPECT_NE(rows[0].find("newest prompt"), std::string::npos);
  EXPECT_NE(rows[2].find("oldest prompt"), std::string::npos);
  EXPECT_EQ(dialog.list->GetSelection(), 0);
  EXPECT_EQ(dialog.GetDefaultItem(), button_labelled(&dialog, "&Resume"));
}

TEST_F(SessionDialogTest, ResumingCancellingAndNoLine) {
  write_prompt(ID_1, "oldest prompt", std::chrono::hours(48));
  write_prompt(ID_2, "middle prompt", std::chrono::hours(2));
  write_prompt(ID_3, "newest prompt", std::chrono::seconds(5));
  const auto sessions = listed();
  ASSERT_EQ(sessions.size(), 3u);
  struct Case {
    const char* name;
    std::function<void(SessionDialog&)> act;
    int result;
    std::optional<std::string> selected;  // the session id get_selected answers
    std::optional<std::string> resumed;   // what choose_session answers
  } cases[] = {
      {"Resume takes the newest", [](SessionDialog& d) { click(d.FindWindow(wxID_OK)); }, wxID_OK, ID_3, ID_3},
      {"a double click on the third line", [](SessionDialog& d) { double_click_row(d.list, 2); }, wxID_OK, ID_1, ID_1},
      {"Escape", [](SessionDialog& d) { press_escape(&d); }, wxID_CANCEL, ID_3, std::nullopt},
      {"no line selected, then OK",
       [](SessionDialog& d) {
         select_row(d.list, wxNOT_FOUND);
         click(d.FindWindow(wxID_OK));
       },
       wxID_OK, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDialog dialog(nullptr, sessions);
    EXPECT_EQ(run_modal<SessionDialog>(dialog, c.act), c.result);
    const auto selected = dialog.get_selected();
    EXPECT_EQ(selected ? std::optional(selected->session_id) : std::nullopt, c.selected);
    ModalAnswer answer([&](wxDialog* d) { c.act(*static_cast<SessionDialog*>(d)); });
    const auto resumed = choose_session(nullptr, sessions);
    EXPECT_EQ(resumed ? std::optional(resumed->session_id) : std::nullopt, c.resumed);
  }
}

TEST_F(SessionDialogTest, OneSessionIsOneSelectedLine) {
  write_prompt(ID_2, "only prompt", std::chrono::seconds(30));
  const auto sessions = listed();
  ASSERT_EQ(sessions.size(), 1u);
  ModalAnswer answer([](wxDialog* d) { click(d->FindWindow(wxID_OK)); });
  const auto resumed = choose_session(nullptr, sessions);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->session_id, ID_2);
}

// --- About -----------------------------------------------------------------------------

TEST(AboutDialog, OpensOnTheVersionLineAndEitherButtonCloses) {
  const std::string version = about_text();
  const std::string text = about_dialog_text_for(version);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Vellora. " + version + ".");
  for (const char* heading :
       {"\n\nWHAT VELLORA IS\n\n", "\n\nWHAT IT SOLVES\n\n", "\n\nHOW IT COMPARES TO THE TERMINAL\n\n"}) {
    EXPECT_NE(text.find(heading), std::string::npos) << heading;
  }
  for (bool escape : {false, true}) {
    AboutDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "About Vellora");
    EXPECT_EQ(dialog.heading->GetLabel(), "About Vellora");
    EXPECT_EQ(dialog.label->GetLabel(), "&About:");
    EXPECT_EQ(dialog.text->GetName(), "About Vellora");
    EXPECT_EQ(dialog.text->GetValue(), wxString::FromUTF8(about_dialog_text()));
    const int result = run_modal<AboutDialog>(dialog, [&](AboutDialog& d) {
      EXPECT_EQ(d.text->GetInsertionPoint(), 0);
      EXPECT_EQ(d.text->GetLineText(0), wxString::FromUTF8("Vellora. " + version + "."));
      if (escape) {
        press_escape(&d);
      } else {
        click(d.buttons.front());
      }
    });
    EXPECT_EQ(result, wxID_OK);
  }
  ModalAnswer answer([](wxDialog* d) { press_escape(d); });
  show_about(nullptr);
  EXPECT_EQ(answer.shown, 1);
}

}  // namespace
}  // namespace vellora::ui
