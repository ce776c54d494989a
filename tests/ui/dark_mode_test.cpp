#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/dark_mode.h"

using namespace vellora::ui;

namespace {
struct Dialog {
  ThemedDialog* dialog;
  wxPanel* panel;
  wxStaticText* label;
  wxCheckBox* check;
  wxTextCtrl* single;
  wxTextCtrl* multi;
  wxCheckListBox* list;
  wxButton* button;

  Dialog() {
    dialog = new ThemedDialog(nullptr, wxID_ANY, "Themed");
    panel = new wxPanel(dialog);
    label = new wxStaticText(panel, wxID_ANY, "Label");
    check = new wxCheckBox(panel, wxID_ANY, "Check");
    single = new wxTextCtrl(panel, wxID_ANY, "one");
    multi = new wxTextCtrl(panel, wxID_ANY, "two", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    list = new wxCheckListBox(panel, wxID_ANY);
    button = new wxButton(panel, wxID_OK, "OK");
  }
  ~Dialog() { dialog->Destroy(); }
};
}  // namespace

TEST(DarkMode, TreatmentFollowsTheTableOrder) {
  Dialog d;
  EXPECT_EQ(treatment_of(d.check), Treatment::check);
  EXPECT_EQ(treatment_of(d.button), Treatment::button);
  EXPECT_EQ(treatment_of(d.label), Treatment::label);
  EXPECT_EQ(treatment_of(d.list), Treatment::list_box) << "a check list box is a list box";
  EXPECT_EQ(treatment_of(d.multi), Treatment::multiline_field);
  EXPECT_EQ(treatment_of(d.single), Treatment::field);
  EXPECT_EQ(treatment_of(d.panel), Treatment::panel);
  EXPECT_EQ(treatment_of(d.dialog), Treatment::panel);
}

TEST(DarkMode, LightThemeChangesNothing) {
  set_theme("light");
  Dialog d;
  wxColour panel_before = d.panel->GetBackgroundColour();
  wxColour label_before = d.label->GetForegroundColour();
  wxColour field_before = d.multi->GetBackgroundColour();
  apply(d.dialog);
  EXPECT_EQ(d.panel->GetBackgroundColour(), panel_before);
  EXPECT_EQ(d.label->GetForegroundColour(), label_before);
  EXPECT_EQ(d.multi->GetBackgroundColour(), field_before);
}

TEST(DarkMode, DarkThemeColoursEveryKindButCheckBoxes) {
  set_theme("dark");
  EXPECT_TRUE(is_dark());
  Dialog d;
  d.check->SetValue(true);
  wxColour check_fg = d.check->GetForegroundColour();
  d.dialog->Show();
  EXPECT_EQ(d.dialog->GetBackgroundColour(), colour(palette::BG));
  EXPECT_EQ(d.panel->GetBackgroundColour(), colour(palette::BG));
  EXPECT_EQ(d.label->GetForegroundColour(), colour(palette::TEXT));
  EXPECT_EQ(d.label->GetBackgroundColour(), colour(palette::BG));
  for (wxWindow* field :
       {static_cast<wxWindow*>(d.single), static_cast<wxWindow*>(d.multi), static_cast<wxWindow*>(d.list)}) {
    EXPECT_EQ(field->GetBackgroundColour(), colour(palette::FIELD));
    EXPECT_EQ(field->GetForegroundColour(), colour(palette::TEXT));
  }
  // A check box keeps its own colours (and so stays a real check box) with its state.
  EXPECT_EQ(d.check->GetForegroundColour(), check_fg);
  EXPECT_TRUE(d.check->GetValue());
  d.dialog->Hide();
  set_theme("light");
  EXPECT_FALSE(is_dark());
  set_theme("Dark");
  EXPECT_FALSE(is_dark()) << "only exactly \"dark\" is dark";
}
