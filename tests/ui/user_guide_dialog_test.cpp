// The User Guide window opened for real: its captions, its one Close button, and the guide
// read from its first line with the caret at the start.
#include <gtest/gtest.h>

#include "ui/dialogs/user_guide_dialog.h"
#include "ui/modal_answer.h"
#include "window_logic/dialogs/user_guide_dialog.h"

using namespace vellora;
using namespace vellora::ui;
using vellora::test::ModalAnswer;

TEST(UserGuideDialog, OpensOnTheGuidesFirstLineAndClosesWithCloseOrEscape) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Close");
    UserGuideDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "Vellora user guide");
    EXPECT_EQ(dialog.heading->GetLabel(), "User guide");
    EXPECT_EQ(dialog.label->GetLabel(), "&Guide:");
    EXPECT_EQ(dialog.text->GetName(), "Vellora user guide");
    EXPECT_EQ(dialog.GetSize(), dialog.FromDIP(wxSize(640, 560)));
    ASSERT_EQ(dialog.buttons.size(), 1u);
    EXPECT_EQ(dialog.buttons[0]->GetLabel(), "&Close");
    EXPECT_TRUE(dialog.text->HasFlag(wxTE_READONLY));
    EXPECT_TRUE(dialog.text->HasFlag(wxTE_MULTILINE));
    EXPECT_FALSE(dialog.text->HasFlag(wxTE_DONTWRAP));
    // The text box is the first control that takes the focus, so it is what the screen
    // reader reads as the window opens.
    wxWindow* first_stop = nullptr;
    for (wxWindow* child : dialog.panel->GetChildren()) {
      if (child->AcceptsFocus()) {
        first_stop = child;
        break;
      }
    }
    EXPECT_EQ(first_stop, static_cast<wxWindow*>(dialog.text));

    long caret = -1;
    std::string first_line;
    std::string shown;
    ModalAnswer answer([&](wxDialog* shown_dialog) {
      caret = dialog.text->GetInsertionPoint();
      first_line = dialog.text->GetLineText(0).ToStdString(wxConvUTF8);
      shown = dialog.text->GetValue().ToStdString(wxConvUTF8);
      if (escape) {
        vellora::test::press_key(shown_dialog, WXK_ESCAPE);
      } else {
        vellora::test::press_button(shown_dialog, wxID_OK);
      }
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(caret, 0);
    EXPECT_EQ(first_line, "VELLORA USER GUIDE");
    EXPECT_EQ(shown, guide_text());
    // Searching the box finds Self Drive's section between the two sections around it.
    const std::size_t undo = shown.find("UNDOING CLAUDE'S FILE CHANGES");
    const std::size_t drive = shown.find("SELF DRIVE: LETTING CLAUDE OPERATE AN APP");
    const std::size_t projects = shown.find("PROJECTS MENU");
    EXPECT_LT(undo, drive);
    EXPECT_LT(drive, projects);
    EXPECT_NE(projects, std::string::npos);
  }
}
