#include "ui/dialogs/onboarding_dialogs.h"

#include "ui/wx_text.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/environment.h"
#include "platform/files.h"
#include "ui/access_keys.h"

namespace vellora::ui {

namespace {

constexpr int MARGIN = 12;

const char* LAUNCHER_LABEL = "Project Launcher: open projects from your phone or the web";
const char* LAUNCHER_DESCRIPTION =
    "Lets you start a project on this PC from the Claude app. Needs Remote Control on your Claude account. "
    "The PC must stay awake.";
const char* ASSISTANT_LABEL = "Voice Assistant: have Claude answer out loud while you work in another app";

wxCheckBox* check_box(wxWindow* parent, const std::string& label, bool ticked) {
  auto* box = new wxCheckBox(parent, wxID_ANY, wx(label));
  box->SetName(wx(without_access_key(label)));
  box->SetValue(ticked);
  return box;
}

wxStaticText* wrapped_text(wxWindow* parent, const std::string& text, int width_dip) {
  auto* label = new wxStaticText(parent, wxID_ANY, wx(text));
  label->Wrap(parent->FromDIP(width_dip));
  return label;
}

// Escape anywhere ends the dialog with the cancel result (with no Cancel button the
// toolkit would beep or press the default button instead). With `swallow_enter`, Enter
// does nothing unless a button has the focus.
void bind_keys(wxDialog* dialog, bool swallow_enter) {
  dialog->Bind(wxEVT_CHAR_HOOK, [dialog, swallow_enter](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
      dialog->EndModal(wxID_CANCEL);
      return;
    }
    if (swallow_enter && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) &&
        dynamic_cast<wxButton*>(wxWindow::FindFocus()) == nullptr) {
      return;
    }
    event.Skip();
  });
}

}  // namespace

std::string projects_folder_in(const std::string& home) {
  return platform::path_string(platform::to_path(home) / DEFAULT_FOLDER_NAME);
}

std::string default_home_folder() {
  std::error_code error;
  const auto home = std::filesystem::absolute(platform::to_path(platform::home_folder()), error);
  return projects_folder_in(error ? platform::home_folder() : platform::path_string(home));
}

std::string home_choice_label(const std::string& folder) {
  return std::string("&Use a new ") + DEFAULT_FOLDER_NAME + " folder in your user folder (recommended):  " + folder;
}

std::string assistant_description(int download_mb) {
  return "Ask it something with the voice key and hear the answer, without leaving the app you are in. "
         "Downloads a voice the first time, about " +
         std::to_string(download_mb) + " megabytes.";
}

ProjectFolderDialog::ProjectFolderDialog(wxWindow* parent)
    : ThemedDialog(parent, wxID_ANY, "Choose your Claude project folder"), home_folder(default_home_folder()) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(wrapped_text(panel,
                          "Claude works inside a project folder, and each project is a folder inside it. Choose "
                          "one of the options below. You can change this later under Project folder actions on "
                          "the Projects menu.",
                          460),
             0, wxALL, MARGIN);
  shortcut_box = check_box(panel, "Put a &shortcut to it on the desktop", true);
  sizer->Add(shortcut_box, 0, wxLEFT | wxRIGHT | wxBOTTOM, MARGIN);
  pin_box = check_box(panel, "&Pin it to Quick access in File Explorer", true);
  sizer->Add(pin_box, 0, wxLEFT | wxRIGHT | wxBOTTOM, MARGIN);
  home_button = new wxButton(panel, wxID_ANY, wx(home_choice_label(home_folder)));
  sizer->Add(home_button, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, MARGIN);
  browse_button = new wxButton(panel, wxID_ANY, "&Choose a different folder...");
  sizer->Add(browse_button, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, MARGIN);
  panel->SetSizer(sizer);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND);
  SetSizerAndFit(outer);

  home_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    choice_ = CHOICE_HOME;
    EndModal(wxID_OK);
  });
  browse_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    choice_ = CHOICE_BROWSE;
    EndModal(wxID_OK);
  });
  bind_keys(this, true);
  // No default button: a stray Enter carried over from the dialog before must do nothing.
  SetDefaultItem(nullptr);
  // Focus comes from the first tab stop, the shortcut tick, as the dialog is shown.
  CentreOnParent();
}

OptionalFeaturesDialog::OptionalFeaturesDialog(wxWindow* parent, bool launcher, bool assistant, int download_mb)
    : ThemedDialog(parent, wxID_ANY, "Optional features"), launcher_on(launcher), assistant_on(assistant) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(wrapped_text(panel,
                          "These are extras, off unless you want them. Both run from when you sign in to Windows, "
                          "waiting in the notification area. You can change them later in App settings.",
                          460),
             0, wxALL, MARGIN);
  auto add_feature = [&](const std::string& label, const std::string& description, bool ticked) {
    auto* box = check_box(panel, "&" + label, ticked);
    box->SetName(wx(label));
    box->SetToolTip(wx(description));
    sizer->Add(box, 0, wxLEFT | wxRIGHT, MARGIN);
    sizer->Add(wrapped_text(panel, description, 440), 0, wxALL, MARGIN);
    return box;
  };
  launcher_box = add_feature(LAUNCHER_LABEL, LAUNCHER_DESCRIPTION, launcher);
  assistant_box = add_feature(ASSISTANT_LABEL, assistant_description(download_mb), assistant);
  finish_button = new wxButton(panel, wxID_OK, "&Finish");
  sizer->Add(finish_button, 0, wxALIGN_RIGHT | wxALL, MARGIN);
  panel->SetSizer(sizer);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND);
  SetSizerAndFit(outer);

  finish_button->SetDefault();
  finish_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    launcher_on = launcher_box->GetValue();
    assistant_on = assistant_box->GetValue();
    EndModal(wxID_OK);
  });
  bind_keys(this, false);
  CentreOnParent();
}

}  // namespace vellora::ui
