// The window's welcome: where the user is, the model and permission mode in force and what
// to do first, with the one-time notes that ride along with it.
#pragma once

#include <optional>
#include <string>

#include "store/setting.h"

namespace vellora {

// Set once a welcome has told how to speak into the window.
inline const Setting<bool> VOICE_INPUT_TOLD{"voice_input_told", false};

// The one-time note on Auto mode, added to the first welcome of a window opened in Auto.
extern const char* const AUTO_MODE_NOTICE;

// The voice key's two action phrases ("double tap Control", "double tap it again").
struct VoiceKeyWords {
  std::string press;
  std::string again;
};

// What the welcome says, gathered by the window.
struct WelcomeFacts {
  std::string role;  // "project", "launcher" or "assistant"
  std::string cwd;
  bool in_project = true;                      // false on the projects folder or the home folder
  std::string model_phrase;                    // the model's display name, ", " and the effort phrase when set
  std::string mode_name;                       // the permission mode's display name
  std::optional<std::string> assistant_press;  // the Assistant with the Voice Assistant on
  std::optional<std::string> voice_line;       // the voice-input line, when it is due
  bool auto_notice = false;
  std::optional<std::string> remote_ended;  // Remote Control's ended notice
};

// The welcome text.
std::string welcome_text(const WelcomeFacts& facts);

// False when `cwd` is the projects folder (when one is set) or the home folder: the window
// is not in a specific project yet. Folders are compared in normal form.
bool in_a_project(const std::string& cwd, const std::optional<std::string>& projects_root, const std::string& home);

// "You can speak to this window instead of typing: {press}, and {again} when you have finished."
std::string voice_input_line(const VoiceKeyWords& key);

// Whether a welcome built now carries the voice-input line: never in the Project Launcher,
// never while voice input is off, never in the Assistant while the Voice Assistant names the
// key already, and only until the user has been told once.
bool voice_line_due(const std::string& role, bool voice_input_available, bool voice_assistant_on, bool told);

}  // namespace vellora
