// The modal that explains a sign-in feature (the Project Launcher or the Voice Assistant),
// states whether it is on in its heading, and offers to flip it.
#pragma once

#include <string>

#include "ui/dialogs/text_dialog.h"

class wxWindow;

namespace vellora::ui {

class BackgroundFeatureDialog : public TextDialog {
 public:
  // The heading is `state`; the text box holds `explanation`; OK carries `action` and is
  // unavailable unless `allowed`; Cancel is "&Close".
  BackgroundFeatureDialog(wxWindow* parent, const std::string& title, const std::string& state,
                          const std::string& explanation, const std::string& action, bool allowed = true);
};

// True when the user asked for the switch to move. The launcher's action is unavailable
// while it is off and no projects folder is set.
bool ask_launcher(wxWindow* parent, bool on, bool has_root);
bool ask_voice_assistant(wxWindow* parent, bool on);

}  // namespace vellora::ui
