#include "window_logic/dialogs/app_settings_apply.h"

#include <utility>

#include "drive/drive_choices.h"
#include "projects/project_tools.h"
#include "projects/remote_names.h"
#include "selfupdate/update_interval.h"
#include "sounds/cues.h"
#include "store/focus_log.h"
#include "store/setting.h"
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

VoiceSettings voice_settings_of(const SettingsValues& c) {
  return {c.voice_model,     heard_voice(c.assistant_voice), c.assistant_rate, c.voice_key,
          c.mic_quiet_after, c.mic_wait_for_speech};
}

// Flips a switch with `flip`, which saves it, and says `told`; when the save failed the
// switch holds for this window and the sentence says that it could not be saved.
void say_toggled(SettingsWindow& window, const std::function<void()>& flip, const std::string& told) {
  try {
    flip();
    window.say(told);
  } catch (const std::exception& error) {
    window.say(told + " The setting could not be saved: " + error.what() + ".");
  }
}

}  // namespace

AppSettingsApply::AppSettingsApply(SettingsWindow& window, DisplaySwitches switches, sounds::CuePlayer& cues,
                                   StreamLog& stream, FocusLog& focus, BackgroundSwitches& background)
    : window_(window), switches_(switches), cues_(cues), stream_(stream), focus_(focus), background_(background) {}

SettingsValues AppSettingsApply::dialog_values() const {
  SettingsValues v = settings_values(read_settings(), sounds::THINKING_STYLES);
  v.sound_enabled = cues_.is_enabled();
  v.background_mode = cues_.background_mode();
  for (const auto& [key, label] : sounds::CUES_IN_ORDER) v.cue_states[key] = cues_.is_cue_enabled(key);
  v.thinking_style = cues_.thinking_style();
  v.speak_responses = switches_.speak_responses;
  v.responses_only = switches_.responses_only;
  v.show_thinking = switches_.show_thinking;
  v.show_path_in_title = show_path_in_title;
  v.theme = theme_choice;
  v.stream_log = stream_.enabled();
  v.focus_log = focus_.enabled();
  return v;
}

SettingsContext AppSettingsApply::dialog_context() const {
  SettingsContext context;
  context.cues = sounds::CUES_IN_ORDER;
  context.thinking_styles = sounds::THINKING_STYLES;
  context.on_preview_thinking = [&cues = cues_](const std::string& style) { cues.preview_thinking(style); };
  const std::optional<nlohmann::json> settings = read_settings();
  if (std::string root = value_in(settings, PROJECTS_ROOT); !root.empty()) context.projects_root = std::move(root);
  if (std::string skipped = value_in(settings, selfupdate::SKIPPED); !skipped.empty())
    context.update_skipped = std::move(skipped);
  context.update_last_checked = selfupdate::last_checked_date();
  return context;
}

void AppSettingsApply::apply(const SettingsValues& c) {
  const SettingsValues before = dialog_values();
  // Every key in one write; the background switches are the seam's to store as it applies
  // them, after everything else is stored.
  save_settings(settings_changes(c));
  // The cues read the file again at their next use.
  switches_.speak_responses = c.speak_responses;
  switches_.responses_only = c.responses_only;
  window_.show_responses_only(c.responses_only);
  switches_.show_thinking = c.show_thinking;
  window_.show_thinking(c.show_thinking);
  // The drive reads its preferences as it starts.
  if (c.stream_log != stream_.enabled()) switch_stream_log(c.stream_log);
  if (c.focus_log != focus_.enabled()) switch_focus_log(c.focus_log);
  show_path_in_title = c.show_path_in_title;
  window_.refresh_title();
  if (c.theme != theme_choice) paint_theme(c.theme);
  const bool changed = set_background(c.launcher_on, c.assistant_on, c.voice_input);
  // A changed switch tells the background anyway.
  if (!changed && voice_settings_of(before) != voice_settings_of(c) && (c.assistant_on || c.voice_input))
    background_.reload_running();
}

void AppSettingsApply::apply_sound_cues(bool on) { cues_.set_enabled(on); }

void AppSettingsApply::apply_speak(bool on) {
  switches_.speak_responses = on;
  save(SPEAK_RESPONSES, on);
}

void AppSettingsApply::apply_responses_only(bool on) {
  switches_.responses_only = on;
  window_.show_responses_only(on);
  save(RESPONSES_ONLY, on);
}

void AppSettingsApply::apply_show_thinking(bool on) {
  switches_.show_thinking = on;
  window_.show_thinking(on);
  save(SHOW_THINKING, on);
}

void AppSettingsApply::apply_show_path_in_title(bool on) {
  show_path_in_title = on;
  save(SHOW_PATH_IN_TITLE, on);
  window_.refresh_title();
}

void AppSettingsApply::apply_stream_log(bool on) {
  if (on == stream_.enabled()) return;
  save(STREAM_LOG, on);
  switch_stream_log(on);
}

void AppSettingsApply::apply_focus_log(bool on) {
  if (on == focus_.enabled()) return;
  save(FOCUS_LOG, on);
  switch_focus_log(on);
}

void AppSettingsApply::switch_stream_log(bool on) {
  stream_.set_enabled(on);
  if (on) {
    window_.notify("Message stream logging is ON. Log file: " + stream_.path().value_or(""), "System");
    window_.say("Message stream logging is on. The log is in the logs folder under Vellora in your local app data.");
  } else {
    window_.say("Message stream logging is off.");
  }
}

void AppSettingsApply::switch_focus_log(bool on) {
  focus_.set_enabled(on);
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
  save(THEME, c);
  paint_theme(c);
}

void AppSettingsApply::paint_theme(const std::string& choice) {
  theme_choice = choice;
  window_.repaint_theme(choice);
}

void AppSettingsApply::toggle_sound() {
  const bool on = !cues_.is_enabled();
  apply_sound_cues(on);
  if (on) cues_.play("reply");  // a sample, before the sentence
  window_.say(on ? "Sound cues are on." : "Sound cues are off.");
}

void AppSettingsApply::toggle_speak() {
  const bool on = !switches_.speak_responses;
  say_toggled(
      window_, [&] { apply_speak(on); },
      on ? "Speaking responses is on." : "Speaking responses is off. Press control shift S to turn it back on.");
}

void AppSettingsApply::toggle_responses_only() {
  const bool on = !switches_.responses_only;
  say_toggled(
      window_, [&] { apply_responses_only(on); }, on ? "Showing responses only." : "Showing the full conversation.");
}

bool AppSettingsApply::set_background(bool launcher_on, bool assistant_on, std::optional<bool> voice_input) {
  const Switches before = saved_switches();
  const Switches after{launcher_on, assistant_on, voice_input.value_or(before.voice_input)};
  if (after == before) return false;
  std::string told;
  for (const auto& sentence : switch_change_sentences(before, after, launcher_name())) {
    told += (told.empty() ? "" : " ") + sentence;
  }
  try {
    background_.apply(after, [post = window_.poster(), &window = window_, told](std::optional<std::string> problem) {
      const std::string text = problem ? *problem : told;
      post([&window, text] { window.notify(text, BACKGROUND_LABEL); });
    });
  } catch (const std::exception& error) {
    window_.notify(std::string("The setting could not be saved: ") + error.what() + ".", BACKGROUND_LABEL);
    return false;
  }
  return true;
}

}  // namespace vellora
