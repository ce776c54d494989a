// The first-run dialogs as real modal windows: the projects folder chooser and the optional
// features, answered from inside their loop by buttons, Escape, Enter and the close box.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/environment.h"
#include "ui/dialogs/onboarding_dialogs.h"
#include "ui/modal_answer.h"

using namespace vellora;
using namespace vellora::ui;
using vellora::test::ModalAnswer;
using vellora::test::press_key;

namespace {

void click(wxButton* button) { vellora::test::press_button(button->GetParent(), button->GetId()); }

template <class Dialog>
int show(Dialog& dialog, const std::function<void(Dialog&)>& act) {
  ModalAnswer answer([&](wxDialog*) { act(dialog); });
  return dialog.ShowModal();
}

}  // namespace

TEST(OnboardingWording, TheRecommendedFolderAndTheDescriptions) {
  const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
  const std::string home = sep == "\\" ? "C:\\Users\\Ann" : "/home/ann";
  EXPECT_EQ(projects_folder_in(home), home + sep + "ClaudeProjects");
  EXPECT_EQ(home_choice_label(projects_folder_in(home)),
            "&Use a new ClaudeProjects folder in your user folder (recommended):  " + home + sep + "ClaudeProjects");
  EXPECT_TRUE(std::filesystem::path(default_home_folder()).is_absolute());
  EXPECT_EQ(std::filesystem::path(default_home_folder()).filename(), "ClaudeProjects");
  const std::string description = assistant_description(350);
  EXPECT_EQ(description.substr(description.size() - std::string("about 350 megabytes.").size()),
            "about 350 megabytes.");
}

TEST(ProjectFolderDialog, EachButtonAnswersItsChoiceAndEscapeLeavesClosed) {
  struct Case {
    const char* name;
    std::function<void(ProjectFolderDialog&)> act;
    int result;
    std::string choice;
  };
  const std::vector<Case> cases = {
      {"recommended folder", [](ProjectFolderDialog& d) { click(d.home_button); }, wxID_OK, CHOICE_HOME},
      {"another folder", [](ProjectFolderDialog& d) { click(d.browse_button); }, wxID_OK, CHOICE_BROWSE},
      {"escape", [](ProjectFolderDialog& d) { press_key(&d, WXK_ESCAPE); }, wxID_CANCEL, CHOICE_CLOSED},
      {"close box", [](ProjectFolderDialog& d) { d.Close(); }, wxID_CANCEL, CHOICE_CLOSED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectFolderDialog dialog(nullptr);
    EXPECT_EQ(dialog.get_choice(), CHOICE_CLOSED);
    EXPECT_EQ(show<ProjectFolderDialog>(dialog, c.act), c.result);
    EXPECT_EQ(dialog.get_choice(), c.choice);
  }
}

TEST(ProjectFolderDialog, OpensOnTheFirstTickWhereEnterDoesNothing) {
  ProjectFolderDialog dialog(nullptr);
  EXPECT_EQ(dialog.GetDefaultItem(), nullptr);
  EXPECT_EQ(dialog.shortcut_box->GetName(), "Put a shortcut to it on the desktop");
  EXPECT_EQ(dialog.pin_box->GetName(), "Pin it to Quick access in File Explorer");
  EXPECT_EQ(dialog.home_button->GetLabel().ToStdString(wxConvUTF8), home_choice_label(dialog.home_folder));
  bool still_open_after_enter = false;
  wxWindow* first_focus = nullptr;
  const int result = show<ProjectFolderDialog>(dialog, [&](ProjectFolderDialog& d) {
    first_focus = wxWindow::FindFocus();
    press_key(&d, WXK_RETURN);
    press_key(&d, WXK_NUMPAD_ENTER);
    still_open_after_enter = d.IsModal() && d.get_choice() == CHOICE_CLOSED;
    d.pin_box->SetValue(false);
    click(d.home_button);
  });
  EXPECT_EQ(first_focus, dialog.shortcut_box) << "the first tab stop has focus once the dialog is shown";
  EXPECT_TRUE(still_open_after_enter);
  EXPECT_EQ(result, wxID_OK);
  EXPECT_TRUE(dialog.shortcut());
  EXPECT_FALSE(dialog.pin());
}

TEST(OptionalFeaturesDialog, FinishTakesTheTicksAndEscapeChangesNothing) {
  struct Case {
    const char* name;
    bool launcher, assistant;  // the switches given
    bool finish;               // Finish, else Escape
    int result;
    bool launcher_after, assistant_after;
  };
  const std::vector<Case> cases = {
      {"finish takes both ticks", false, false, true, wxID_OK, true, true},
      {"finish takes an untick", true, true, true, wxID_OK, false, true},
      {"escape after ticking both", false, false, false, wxID_CANCEL, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionalFeaturesDialog dialog(nullptr, c.launcher, c.assistant, 350);
    EXPECT_EQ(dialog.launcher_box->GetValue(), c.launcher);
    EXPECT_EQ(dialog.assistant_box->GetValue(), c.assistant);
    EXPECT_EQ(dialog.GetDefaultItem(), static_cast<wxWindow*>(dialog.finish_button));
    EXPECT_EQ(dialog.assistant_box->GetToolTipText().ToStdString(wxConvUTF8), assistant_description(350));
    EXPECT_EQ(dialog.launcher_box->GetName(), "Project Launcher: open projects from your phone or the web");
    const int result = show<OptionalFeaturesDialog>(dialog, [&](OptionalFeaturesDialog& d) {
      if (c.finish) {
        d.launcher_box->SetValue(c.launcher_after);
        d.assistant_box->SetValue(c.assistant_after);
        click(d.finish_button);
      } else {
        d.launcher_box->SetValue(true);
        d.assistant_box->SetValue(true);
        press_key(&d, WXK_ESCAPE);
      }
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dialog.launcher_on, c.launcher_after);
    EXPECT_EQ(dialog.assistant_on, c.assistant_after);
  }
}
