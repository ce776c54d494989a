#include "window_logic/app_settings_apply.h"

#include <utility>

#include "drive/drive_choices.h"
#include "projects/remote_names.h"
#include "selfupdate/update_interval.h"
#include "sounds/cues.h"
#include "store/focus_log.h"
#include "store/settings.h"
#include "store/settings_table.h"
#include "store/stream_log.h"
#include "voice/keys.h"
#include "voice/voice_choices.h"
#include "voice/voice_defaults.h"

namespace vellora {
namespace {

// A voice setting as it is heard: no setting is the default natural voice.
std::string heard_voice(const std::optional<std::string>& setting) {
  if (!setting || setting->empty()) return voice::setting_for(std::string(voice::DEFAULT_VOICE));
  return *setting;
}

// The voice settings that a running background process reads, as comparable values.
struct VoiceSettings {
  std::string model;
  std::string assistant_voice;
  int assistant_rate = 0;
  voice::VoiceKey key;
  int quiet_after = 0;
  int wait_for_speech = 0;
  bool operator==(const VoiceSettings&) const = default;
};

VoiceSettings voice_settings_of(const SettingsChoices& c) {
  return {c.voice_model,     heard_voice(c.assistant_voice), c.assistant_rate, c.voice_key,
          c.mic_quiet_after, c.mic_wait_for_speech};
}

}  // namespace

AppSettingsApply::AppSettingsApply(SettingsWindow& window, DisplaySwitches switches, sounds::CuePlayer& cues,
                                   StreamLog& stream, FocusLog& focus, BackgroundSwitches& background)
    : window_(window), switches_(switches), cues_(cues), stream_(stream), focus_(focus), background_(background) {}

SettingsInput AppSettingsApply::dialog_input() const {
  SettingsInput in = settings_input_from_store();
  in.sound_enabled = cues_.is_enabled();
  in.background_mode = cues_.background_mode();
  in.cue_states.clear();
  for (const auto& [key, label] : sounds::CUES_IN_ORDER)
    in.cue_states.push_back({key, label, cues_.is_cue_enabled(key)});
  in.thinking_style = cues_.thinking_style();
  in.thinking_styles = sounds::THINKING_STYLES;
  in.on_preview_thinking = [&cues = cues_](const std::string& style) { cues.preview_thinking(style); };
  in.speak_responses = switches_.speak_responses;
  in.responses_only = switches_.responses_only;
  in.show_thinking = switches_.show_thinking;
  in.show_path_in_title = show_path_in_title;
  in.theme = theme_choice;
  in.stream_log = stream_.enabled();
  in.focus_log = focus_.enabled();
  const Switches now = saved_switches();
  in.launcher_on = now.launcher;
  in.assistant_on = now.assistant;
  in.voice_input = now.voice_input;
  in.update_last_checked = selfupdate::last_checked_date();
  if (const nlohmann::json skipped = load_setting(selfupdate::SKIPPED);
      skipped.is_string() && !skipped.get<std::string>().empty()) {
    in.update_skipped = skipped.get<std::string>();
  }
  return in;
}

void AppSettingsApply::apply(const SettingsChoices& c) {
  // 1. The cues save their own keys.
  cues_.set_enabled(c.sound_enabled);
  cues_.set_background_mode(c.background_mode);
  cues_.set_cues_enabled(c.cue_states);
  if (c.thinking_style) cues_.set_thinking_style(*c.thinking_style);
  // 2.
  apply_speak(c.speak_responses);
  apply_responses_only(c.responses_only);
  apply_show_thinking(c.show_thinking);
  // 3.
  apply_drive(c);
  // 4.
  apply_stream_log(c.stream_log);
  apply_focus_log(c.focus_log);
  // 5. Rebuilt whether or not it changed.
  apply_show_path_in_title(c.show_path_in_title);
  // 6.
  if (c.theme != theme_choice) set_theme_choice(c.theme);
  // 7.
  save_setting(selfupdate::DAYS, c.update_days);
  save_setting("pc_name", c.pc_name);
  for (const auto& [key, on] : c.reader_switches) save_setting(key, on);
  // 8.
  apply_background(c);
}

void AppSettingsApply::apply_drive(const SettingsChoices& c) {
  // The drive itself is built by Self Drive's window side; its preferences are saved here
  // for the drive to read as it starts.
  save_setting("selfdrive_from_chat", c.drive_from_chat);
  save_setting("selfdrive_chat_mode", c.drive_mode);
  save_setting(selfdrive::VOICE, c.drive_voice.value_or(selfdrive::SYSTEM_DEFAULT_VOICE));
  save_setting(selfdrive::SPEED, c.drive_speed);
  save_setting(selfdrive::SPEAK_WAITING, c.drive_speak_waiting);
}

void AppSettingsApply::apply_background(const SettingsChoices& c) {
  save_setting(voice::ASSISTANT_FRESH_AFTER, c.assistant_fresh_after);
  const VoiceSettings before = voice_settings_of(normalised(settings_input_from_store()));
  const VoiceSettings after = voice_settings_of(c);
  save_setting(voice::VOICE_MODEL, c.voice_model);
  save_setting(voice::ASSISTANT_VOICE, c.assistant_voice.value_or(""));
  save_setting(voice::ASSISTANT_RATE, c.assistant_rate);
  for (const auto& [key, value] : voice::as_settings(c.voice_key)) save_setting(key, value);
  save_setting(voice::MIC_QUIET_AFTER, c.mic_quiet_after);
  save_setting(voice::MIC_WAIT_FOR_SPEECH, c.mic_wait_for_speech);
  const bool changed = set_background(c.launcher_on, c.assistant_on, c.voice_input);
  // A changed switch tells the background anyway.
  if (!changed && before != after && (c.assistant_on || c.voice_input)) background_.reload_running();
}

void AppSettingsApply::apply_sound_cues(bool on) { cues_.set_enabled(on); }

void AppSettingsApply::apply_speak(bool on) {
  switches_.speak_responses = on;
  save_setting("speak_responses", on);
}

void AppSettingsApply::apply_responses_only(bool on) {
  switches_.responses_only = on;
  window_.show_responses_only(on);
  save_setting("responses_only", on);
}

void AppSettingsApply::apply_show_thinking(bool on) {
  switches_.show_thinking = on;
  window_.show_thinking(on);
  save_setting("show_thinking", on);
}

void AppSettingsApply::apply_show_path_in_title(bool on) {
  show_path_in_title = on;
  save_setting("show_path_in_title", on);
  window_.refresh_title();
}

void AppSettingsApply::apply_stream_log(bool on) {
  if (on == stream_.enabled()) return;
  stream_.set_enabled(on);
  save_setting("stream_log", on);
  if (on) {
    window_.notify("Message stream logging is ON. Log file: " + stream_.path().value_or(""), "System");
    window_.say("Message stream logging is on. The log is in the logs folder under Vellora in your local app data.");
  } else {
    window_.say("Message stream logging is off.");
  }
}

void AppSettingsApply::apply_focus_log(bool on) {
  if (on == focus_.enabled()) return;
  focus_.set_enabled(on);
  save_setting("focus_log", on);
  window_.report_focus_to_log(on);
  if (on) {
    window_.notify("Focus logging is ON. Log file: " + focus_.path().value_or(""), "System");
    window_.say("Focus logging is on. The log is in the logs folder under Vellora in your local app data.");
  } else {
    window_.say("Focus logging is off.");
  }
}

void AppSettingsApply::set_theme_choice(const std::string& choice) {
  const std::string c = choice == "light" || choice == "dark" ? choice : "system";
  save_setting("theme", c);
  theme_choice = c;
  window_.repaint_theme(c);
}

void AppSettingsApply::toggle_sound() {
  const bool on = !cues_.is_enabled();
  apply_sound_cues(on);
  if (on) cues_.play("reply");  // a sample, before the sentence
  window_.say(on ? "Sound cues are on." : "Sound cues are off.");
}

void AppSettingsApply::toggle_speak() {
  const bool on = !switches_.speak_responses;
  apply_speak(on);
  window_.say(on ? "Speaking responses is on."
                 : "Speaking responses is off. Press control shift S to turn it back on.");
}

void AppSettingsApply::toggle_responses_only() {
  const bool on = !switches_.responses_only;
  apply_responses_only(on);
  window_.say(on ? "Showing responses only." : "Showing the full conversation.");
}

bool AppSettingsApply::set_background(bool launcher_on, bool assistant_on, std::optional<bool> voice_input) {
  const Switches before = saved_switches();
  const Switches after{launcher_on, assistant_on, voice_input.value_or(before.voice_input)};
  if (after == before) return false;
  std::string told;
  for (const auto& sentence : switch_change_sentences(before, after, launcher_name())) {
    told += (told.empty() ? "" : " ") + sentence;
  }
  background_.apply(after, [post = window_.poster(), &window = window_, told](std::optional<std::string> problem) {
    const std::string text = problem ? *problem : told;
    post([&window, text] { window.notify(text, BACKGROUND_LABEL); });
  });
  return true;
}

}  // namespace vellora
