#include "window_logic/dialogs/settings_pages.h"

#include <stdexcept>

#include "drive/drive_choices.h"
#include "processes/background_start.h"
#include "projects/project_tools.h"
#include "projects/remote_names.h"
#include "selfupdate/update_interval.h"
#include "sounds/cues.h"
#include "store/stream_log.h"
#include "voice/keys.h"
#include "voice/voice_choices.h"
#include "window_logic/dialogs/app_settings_apply.h"

namespace vellora::settings_pages {

const std::vector<Shown>& table() {
  static const std::vector<Shown> shown = {
      // General
      {SPEAK_RESPONSES.key, "General", "S&peak each reply aloud through your screen reader"},
      {RESPONSES_ONLY.key, "General", "Show &responses only (hide tool calls and output)"},
      {SHOW_THINKING.key, "General", "Still show Claude's thin&king"},
      {SHOW_PATH_IN_TITLE.key, "General", "Show full &path in window title"},
      {THEME.key, "General", "Colour t&heme:"},
      {selfupdate::DAYS.key, "General", "Look for a new version of Vell&ora:"},
      // Audio cues
      {sounds::SOUND_CUES.key, "Audio cues", "Play &sound cues"},
      {sounds::CUE_ENABLED.key, "Audio cues", ""},
      {sounds::THINKING_STYLE.key, "Audio cues", "&Thinking cue style:"},
      {sounds::BACKGROUND_AUDIO.key, "Audio cues", "&Volume of audio cues when Vellora is not in the foreground:"},
      // Self Drive
      {selfdrive::FROM_CHAT.key, "Self Drive", "Let Claude &drive apps when you ask it to"},
      {selfdrive::CHAT_MODE.key, "Self Drive", "&When you do not say how, a drive runs as:"},
      {selfdrive::VOICE.key, "Self Drive", "Self Drive's v&oice:"},
      {selfdrive::SPEED.key, "Self Drive", "Self Drive's s&peed:"},
      {selfdrive::SPEAK_WAITING.key, "Self Drive", "S&ay when waiting for your decision"},
      // Phone
      {PROJECTS_ROOT.key, "Phone", ""},
      {PROJECT_LAUNCHER.key, "Phone", "Start the Project Launcher when you sign &in to Windows"},
      {PC_NAME.key, "Phone", "&Name of this PC on your phone:"},
      // Voice
      {VOICE_INPUT.key, "Voice", "&Speak into the Vellora window that is in front"},
      {BACKGROUND_VOICE.key, "Voice", "Voice Assistant: answer out &loud when no Vellora window is in front"},
      {voice::KIND_SETTING.key, "Voice", "Voice &key:"},
      {voice::MODS_SETTING.key, "Voice", ""},
      {voice::KEY_SETTING.key, "Voice", "Key to pr&ess with them:"},
      {voice::MIC_QUIET_AFTER.key, "Voice", "Close the microphone when you stop talkin&g for:"},
      {voice::MIC_WAIT_FOR_SPEECH.key, "Voice", "Close the microphone if you sa&y nothing for:"},
      {voice::VOICE_MODEL.key, "Voice", "Speech &recognition:"},
      {voice::ASSISTANT_VOICE.key, "Voice", "Claude's v&oice:"},
      {voice::ASSISTANT_RATE.key, "Voice", "Claude's speaking s&peed:"},
      {voice::ASSISTANT_FRESH_AFTER.key, "Voice", "Start a &new conversation after a quiet spell of:"},
      // Advanced screen reader
      {NARRATOR_QUIET_CARET.key, "Advanced screen reader",
       "When &Narrator is running, let it read caret moves in the conversation by itself"},
      {ENTRY_LINE.key, "Advanced screen reader",
       "When &JAWS or Narrator is running, read the line at the caret on moving into the conversation"},
      {STREAM_LOG.key, "Advanced screen reader", "&Log message stream to a file"},
      {FOCUS_LOG.key, "Advanced screen reader", "Log &focus changes to a file"},
  };
  return shown;
}

std::string label_of(std::string_view key) {
  for (const Shown& s : table()) {
    if (key == s.key) return s.label;
  }
  throw std::logic_error("App settings does not show the setting " + std::string(key));
}

}  // namespace vellora::settings_pages
