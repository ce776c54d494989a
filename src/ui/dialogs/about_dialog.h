// The About box of the Help menu: what the program is, what it solves for a screen-reader
// user, how it compares with Claude Code in a terminal, and which version is running. The
// version line comes first, so it is what the screen reader says as the dialog opens.
#pragma once

#include <string>

#include "ui/dialogs/text_dialog.h"

namespace vellora::ui {

// The About text for a version line such as "Version 0.1.0 dev".
std::string about_dialog_text_for(const std::string& version);
// The About text for this copy of the program.
std::string about_dialog_text();

class AboutDialog : public TextDialog {
 public:
  // The text is built afresh each time a dialog is made.
  explicit AboutDialog(wxWindow* parent);
};

// Shows the About box modally over `parent` and destroys it.
void show_about(wxWindow* parent);

}  // namespace vellora::ui
