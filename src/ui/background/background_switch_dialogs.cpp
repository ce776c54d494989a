#include "ui/background/background_switch_dialogs.h"

#include <string>

#include "text/text_case.h"
#include "ui/dialogs/text_dialog.h"
#include "voice/keys.h"
#include "voice/voice_choices.h"

namespace vellora::ui {

BackgroundFeatureDialog::BackgroundFeatureDialog(wxWindow* parent, const std::string& title, const std::string& state,
                                                 const std::string& explanation, const std::string& action,
                                                 bool allowed)
    : TextDialog(parent, title, state, "&About the " + ascii_lower(title) + ":", explanation,
                 "About the " + ascii_lower(title), wxSize(520, 360), {{wxID_OK, action}, {wxID_CANCEL, "&Close"}}) {
  buttons.front()->Enable(allowed);
}

namespace {

bool ask(wxWindow* parent, const std::string& title, const std::string& state, const std::string& explanation,
         const std::string& action, bool allowed) {
  BackgroundFeatureDialog dialog(parent, title, state, explanation, action, allowed);
  return dialog.ShowModal() == wxID_OK;
}

}  // namespace

bool ask_launcher(wxWindow* parent, bool on, bool has_root) {
  return ask(parent, "Project Launcher", voice::launcher_state(on, has_root),
             has_root ? voice::LAUNCHER_ABOUT : voice::LAUNCHER_NO_ROOT,
             on ? "Turn &off Project Launcher" : "Turn &on Project Launcher", on || has_root);
}

bool ask_voice_assistant(wxWindow* parent, bool on) {
  return ask(parent, "Voice Assistant", voice::assistant_state(on),
             voice::assistant_about(voice::saved(), voice::DOWNLOAD_MB),
             on ? "Turn &off the Voice Assistant" : "Turn &on the Voice Assistant", true);
}

}  // namespace vellora::ui
