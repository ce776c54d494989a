// The two Tools modals that explain a background switch, say whether it is on and offer to
// flip it: the Project Launcher and the Voice Assistant.
#pragma once

class wxWindow;

namespace vellora::ui {

// True when the user asked for the switch to move. The launcher's button is unavailable
// while it is off and no projects folder is set.
bool ask_launcher(wxWindow* parent, bool on, bool has_root);
bool ask_voice_assistant(wxWindow* parent, bool on);

}  // namespace vellora::ui
