#include "window_logic/main_window/welcome.h"

#include "platform/folder_path.h"
#include "window_logic/main_window/status_bar.h"

namespace vellora {

const char* const AUTO_MODE_NOTICE =
    "Auto is now Claude Code's own Auto mode: Claude no longer approves everything, and still asks before "
    "risky actions. Bypass permissions in the Claude menu is the nearest to the old behaviour.";

std::string welcome_text(const WelcomeFacts& f) {
  const std::string settings = "Model: " + f.model_phrase + ". Permission mode: " + f.mode_name + ".";
  std::string text;
  if (f.role == "assistant") {
    const std::string reach = f.assistant_press ? "In any app, " + *f.assistant_press + " to talk to it, or type here. "
                                                : std::string("It is here for anything outside a project. ");
    text = "This is the Vellora Assistant. " + reach + "Its standing instructions are the CLAUDE.md file in " + f.cwd +
           ". " + settings;
  } else if (!f.in_project || f.role == "launcher") {
    text = "Vellora is not in a specific project yet. You are currently in " + folder_name(f.cwd) +
           ". To open a project, press Alt P to open the Projects menu. The project you choose will open here in "
           "this window. After that, each project you open will launch in its own new window. To create a new "
           "project, press Control Shift N. " +
           settings;
  } else {
    text = "You are working on the " + folder_name(f.cwd) + " project. " + settings +
           " To continue a previous conversation here, press Control Shift C. What would you like to do?";
  }
  if (f.voice_line) text += " " + *f.voice_line;
  if (f.auto_notice) text += std::string(" ") + AUTO_MODE_NOTICE;
  if (f.remote_ended) text = *f.remote_ended + " " + text;
  return text;
}

bool in_a_project(const std::string& cwd, const std::optional<std::string>& projects_root, const std::string& home) {
  const std::string here = platform::normal_folder_path(cwd);
  if (projects_root && !projects_root->empty() && here == platform::normal_folder_path(*projects_root)) return false;
  if (!home.empty() && here == platform::normal_folder_path(home)) return false;
  return true;
}

std::string voice_input_line(const VoiceKeyWords& key) {
  return "You can speak to this window instead of typing: " + key.press + ", and " + key.again +
         " when you have finished.";
}

bool voice_line_due(const std::string& role, bool voice_input_available, bool voice_assistant_on, bool told) {
  if (role == "launcher" || !voice_input_available) return false;
  if (role == "assistant" && voice_assistant_on) return false;
  return !told;
}

}  // namespace vellora
