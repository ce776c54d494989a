#include "voice/voice_choices.h"

#include <algorithm>

namespace vellora::voice {

std::string setting_for(const std::string& id) { return NATURAL_PREFIX + id; }

std::optional<std::string> voice_from_setting(const std::optional<std::string>& setting) {
  if (!setting) return std::string(DEFAULT_VOICE);
  const std::string prefix = NATURAL_PREFIX;
  if (setting->rfind(prefix, 0) != 0) return std::nullopt;
  const std::string id = setting->substr(prefix.size());
  const bool known =
      std::any_of(VOICES.begin(), VOICES.end(), [&](const NaturalVoice& voice) { return voice.id == id; });
  return known ? id : std::string(DEFAULT_VOICE);
}

const char* const LAUNCHER_ABOUT =
    "The Project Launcher lets you start a project on this PC from the Claude app on your phone, or from the "
    "Claude web app. It waits in the notification area, and the app lists it under Code as \"Vellora: Project "
    "Launcher on\" followed by the name of this PC from the Phone tab of App settings, so the launchers of two "
    "PCs are told apart. Its conversation starts with a list of your projects.\n\n"
    "Ask it to open one of them, and it opens that project in a window of its own on this PC. The project's "
    "conversation is listed under Code as Vellora, the project's name and the PC's name, and that is where the "
    "work happens.\n\n"
    "The launcher itself only opens projects. Anything else you say to it gets the list again. It cannot read, "
    "change or run anything in your projects, nothing you say to it is saved with a project, and it stays in "
    "the Code list the whole time it is switched on.\n\n"
    "The PC must stay awake for it, though a locked screen is fine, and your Claude account needs Remote "
    "Control.";

std::string launcher_state(bool on, bool has_root) {
  if (has_root) {
    if (!on) return "The Project Launcher is off.";
#ifdef _WIN32
    return "The Project Launcher is on. It starts whenever you sign in to Windows.";
#else
    // Nothing starts it at sign-in in the Linux build.
    return "The Project Launcher is switched on, but this build does not start it when you sign in.";
#endif
  }
  return on ? "The Project Launcher is on, but has no projects to open until you set a projects folder."
            : "The Project Launcher is unavailable until you set a projects folder.";
}

std::string assistant_state(bool on) {
  if (!on) return ASSISTANT_OFF;
#ifdef _WIN32
  return ASSISTANT_ON;
#else
  return ASSISTANT_ON_HERE;
#endif
}

std::string assistant_about(const VoiceKey& key, int download_mb) {
  std::string press = key.press();
  if (!press.empty() && press[0] >= 'a' && press[0] <= 'z') press[0] = static_cast<char>(press[0] - 'a' + 'A');
  return "Ask the Assistant something out loud without leaving the application you are using, and hear the answer "
         "spoken back. " +
         press + " to start talking, and " + key.again() +
         " when you have finished, or the microphone closes itself after a few seconds of quiet.\n\n"
         "The Assistant answers only while no Vellora window is in front. When one is in front, what you say is "
         "typed into that window, with or without the Voice Assistant.\n\n"
         "This Assistant and the Assistant on the Projects menu are one and the same: a single conversation, "
         "whether you speak or type, working in one folder in Documents whose CLAUDE.md holds your standing "
         "instructions.\n\n"
         "A voice of about " +
         std::to_string(download_mb) +
         " megabytes is downloaded the first time it is used. Set the voice, its speed, the voice key and the "
         "microphone timings in App settings, under Voice.";
}

}  // namespace vellora::voice
