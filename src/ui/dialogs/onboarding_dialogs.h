// The two dialogs of first-run setup that follow signing in: where Claude's projects live,
// and the optional features that run in the notification area. Neither changes a setting:
// the caller reads their answers after ShowModal and acts on them.
#pragma once

#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>

#include "ui/dark_mode.h"

namespace vellora::ui {

inline constexpr const char* DEFAULT_FOLDER_NAME = "ClaudeProjects";

// The projects folder chooser's answers.
inline constexpr const char* CHOICE_HOME = "home";      // the recommended folder
inline constexpr const char* CHOICE_BROWSE = "browse";  // another folder, chosen next
inline constexpr const char* CHOICE_CLOSED = "closed";  // Escape or the close box

// The recommended projects folder inside `home` (not created here).
std::string projects_folder_in(const std::string& home);
// The recommended projects folder in the user's home folder, absolute.
std::string default_home_folder();

// The first button's label for the recommended folder `folder`.
std::string home_choice_label(const std::string& folder);
// The Voice Assistant's description, with its download size.
std::string assistant_description(int download_mb);

// Asks where Claude should work: two full-width buttons, each its own tab stop, so that
// every screen reader speaks both options in full. No Cancel, no default button.
class ProjectFolderDialog : public ThemedDialog {
 public:
  explicit ProjectFolderDialog(wxWindow* parent);

  // The choice, CHOICE_CLOSED until a button was pressed.
  const std::string& get_choice() const { return choice_; }
  // The two ticks, as they stand now.
  bool shortcut() const { return shortcut_box->GetValue(); }
  bool pin() const { return pin_box->GetValue(); }

  const std::string home_folder;
  wxCheckBox* shortcut_box = nullptr;
  wxCheckBox* pin_box = nullptr;
  wxButton* home_button = nullptr;
  wxButton* browse_button = nullptr;

 private:
  std::string choice_ = CHOICE_CLOSED;
};

// Offers the Project Launcher and the Voice Assistant. Finish takes the ticks; Escape and
// the close box leave the answers as they were given.
class OptionalFeaturesDialog : public ThemedDialog {
 public:
  OptionalFeaturesDialog(wxWindow* parent, bool launcher_on, bool assistant_on, int download_mb);

  bool launcher_on;
  bool assistant_on;
  wxCheckBox* launcher_box = nullptr;
  wxCheckBox* assistant_box = nullptr;
  wxButton* finish_button = nullptr;
};

}  // namespace vellora::ui
