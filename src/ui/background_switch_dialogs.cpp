#include "ui/background_switch_dialogs.h"

#include <string>

#include "ui/text_dialog.h"
#include "voice/voice_choices.h"
#include "window_logic/settings_dialog.h"

namespace vellora::ui {
namespace {

bool ask(wxWindow* parent, const std::string& title, const std::string& text, const std::string& flip_label,
         bool can_flip) {
  TextDialog dialog(parent, title, title, "&About:", text, "About", wxSize(560, 420),
                    {{wxID_OK, flip_label}, {wxID_CANCEL, "&Cancel"}});
  dialog.buttons.front()->Enable(can_flip);
  if (!can_flip) dialog.buttons.back()->SetDefault();
  return dialog.ShowModal() == wxID_OK;
}

}  // namespace

bool ask_launcher(wxWindow* parent, bool on, bool has_root) {
  std::string text = voice::launcher_state(on, has_root) + "\n\n" + voice::LAUNCHER_ABOUT;
  if (!has_root) text += std::string("\n\n") + voice::LAUNCHER_NO_ROOT;
  return ask(parent, "Project Launcher", text, on ? "Turn &off Project Launcher" : "Turn &on Project Launcher",
             on || has_root);
}

bool ask_voice_assistant(wxWindow* parent, bool on) {
  const std::string state = on ? "The Voice Assistant is on." : "The Voice Assistant is off.";
  return ask(parent, "Voice Assistant", state + "\n\n" + assistant_about(),
             on ? "Turn &off the Voice Assistant" : "Turn &on the Voice Assistant", true);
}

}  // namespace vellora::ui
