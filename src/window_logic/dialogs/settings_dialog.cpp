#include "window_logic/dialogs/settings_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "drive/drive_choices.h"
#include "drive/drive_keys.h"
#include "processes/background_start.h"
#include "projects/remote_names.h"
#include "selfupdate/update_interval.h"
#include "selfupdate/update_phrases.h"
#include "sounds/cues.h"
#include "store/applog.h"
#include "store/setting.h"
#include "store/stream_log.h"
#include "text/text_trim.h"
#include "voice/keys.h"
#include "voice/voice_choices.h"
#include "window_logic/dialogs/app_settings_apply.h"

namespace vellora {

namespace {

template <std::size_t N>
std::vector<Choice> numbered(const std::array<int, N>& values, const std::function<std::string(int)>& label) {
  std::vector<Choice> out;
  for (int value : values) out.push_back({std::to_string(value), label(value)});
  return out;
}

template <std::size_t N>
std::vector<int> as_vector(const std::array<int, N>& values) {
  return std::vector<int>(values.begin(), values.end());
}

}  // namespace

const std::vector<Choice>& theme_choices() {
  static const std::vector<Choice> list = {{"system", "Follow Windows"}, {"light", "Light"}, {"dark", "Dark"}};
  return list;
}

const std::vector<Choice>& background_choices() {
  static const std::vector<Choice> list = {
      {"normal", "Normal volume"}, {"half", "Half volume"}, {"silent", "Silent (no cues)"}};
  return list;
}

const std::vector<Choice>& voice_model_choices() {
  static const std::vector<Choice> list = {
      {voice::MODELS[0], "Faster (about " + std::to_string(voice::DEFAULT_DOWNLOAD_MB) + " megabytes)"},
      {voice::MODELS[1], "More accurate but slower (about 480 megabytes)"}};
  return list;
}

const std::vector<Choice>& drive_mode_choices() {
  static const std::vector<Choice> list = [] {
    std::vector<Choice> out;
    for (std::size_t i = 0; i < selfdrive::MODES.size(); ++i)
      out.push_back({std::string(selfdrive::MODES[i]), std::string(selfdrive::MODE_LABELS[i])});
    return out;
  }();
  return list;
}

const std::vector<Choice>& update_period_choices() {
  static const std::vector<Choice> list = [] {
    std::vector<Choice> out;
    for (std::size_t i = 0; i < selfupdate::CHOICES.size(); ++i) {
      out.push_back({std::to_string(selfupdate::CHOICES[i]), selfupdate::LABELS[i]});
    }
    return out;
  }();
  return list;
}

const std::vector<Choice>& voice_key_kind_choices() {
  static const std::vector<Choice> list = [] {
    std::vector<Choice> out;
    for (std::size_t i = 0; i < voice::KINDS.size(); ++i) out.push_back({voice::KINDS[i], voice::KIND_LABELS[i]});
    return out;
  }();
  return list;
}

std::vector<Choice> quiet_after_choices() {
  return numbered(voice::QUIET_AFTER_CHOICES, [](int s) { return seconds_label(s, "Never, only the voice key"); });
}

std::vector<Choice> wait_for_speech_choices() {
  return numbered(voice::WAIT_FOR_SPEECH_CHOICES, [](int s) { return seconds_label(s, "Never"); });
}

std::vector<Choice> fresh_after_choices() { return numbered(voice::FRESH_AFTER_CHOICES, fresh_after_label); }

std::optional<int> index_of_value(const std::vector<Choice>& choices, const std::string& value) {
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].value == value) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::string one_of(const std::string& value, const std::vector<Choice>& allowed, const std::string& fallback) {
  return index_of_value(allowed, value) ? value : fallback;
}

int number_among(const nlohmann::json& value, const std::vector<int>& allowed, int fallback) {
  if (!value.is_number()) return fallback;
  const double number = value.get<double>();
  for (int choice : allowed) {
    if (number == static_cast<double>(choice)) return choice;
  }
  return fallback;
}

int whole_rate(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      return static_cast<int>(std::min<std::uint64_t>(value.get<std::uint64_t>(), std::numeric_limits<int>::max()));
    }
    return static_cast<int>(std::clamp<std::int64_t>(value.get<std::int64_t>(), std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
  }
  if (value.is_number_float()) {
    const double number = std::trunc(value.get<double>());
    if (!std::isfinite(number)) return 0;
    return static_cast<int>(
        std::clamp<double>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  }
  return 0;
}

std::optional<std::string> voice_setting(const nlohmann::json& value) {
  if (!value.is_string() || value.get<std::string>().empty()) return std::nullopt;
  return value.get<std::string>();
}

std::string recognition_model(const nlohmann::json& value) {
  return one_of(value.is_string() ? value.get<std::string>() : "", voice_model_choices(), voice::DEFAULT_MODEL);
}

std::string seconds_label(int seconds, const std::string& never) {
  return seconds == 0 ? never : std::to_string(seconds) + " seconds";
}

std::string fresh_after_label(int minutes) {
  if (minutes == 0) return "Never";
  if (minutes < 60) return std::to_string(minutes) + " minutes";
  const int hours = minutes / 60;
  return hours == 1 ? "1 hour" : std::to_string(hours) + " hours";
}

std::vector<Choice> claude_voices(const std::vector<std::string>& windows_voices) {
  std::vector<Choice> list;
  for (const voice::NaturalVoice& natural : voice::VOICES) {
    list.push_back({voice::setting_for(std::string(natural.id)), std::string(natural.label) + ", natural voice"});
  }
  list.push_back({voice::WINDOWS_DEFAULT, "Windows default voice"});
  for (const std::string& name : windows_voices) list.push_back({name, name});
  return list;
}

std::vector<Choice> drive_voices(const std::vector<std::string>& windows_voices) {
  std::vector<Choice> list = {{selfdrive::SYSTEM_DEFAULT_VOICE, selfdrive::SYSTEM_DEFAULT_VOICE}};
  for (const std::string& name : windows_voices) list.push_back({name, name});
  return list;
}

std::pair<std::vector<Choice>, int> with_chosen(std::vector<Choice> list, const std::string& given) {
  if (auto at = index_of_value(list, given)) return {std::move(list), *at};
  list.push_back({given, given});
  const int at = static_cast<int>(list.size()) - 1;
  return {std::move(list), at};
}

std::vector<std::string> windows_voices_from(const std::function<std::vector<std::string>()>& lister) {
  if (!lister) return {};
  try {
    return lister();
  } catch (const std::exception& error) {
    log_line("selfdrive", std::string("settings: Windows voices could not be listed: ") + error.what());
  } catch (...) {
    log_line("selfdrive", "settings: Windows voices could not be listed: unknown error");
  }
  return {};
}

std::string launcher_explanation(bool on, bool has_root) {
  if (has_root) return voice::LAUNCHER_ABOUT;
  return voice::launcher_state(on, false) + "\n\n" + voice::LAUNCHER_NO_ROOT;
}

bool launcher_box_enabled(bool on, bool has_root) { return has_root || on; }

std::string first_paragraph(const std::string& text) { return text.substr(0, text.find("\n\n")); }

std::string drive_keys_text() {
  std::string text = selfdrive::key_list();
  for (std::size_t at = text.find(". "); at != std::string::npos; at = text.find(". ", at + 1)) {
    text.replace(at, 2, ".\n");
  }
  return text;
}

std::string voice_input_about() {
  return "Press the voice key and say what you want. The microphone closes when you stop talking, or when you "
         "press the key again. What you say is sent to the Vellora window in front as if you had typed it, so the "
         "reply is read by your screen reader. Speech is recognised on this PC, and the recognition model is "
         "downloaded the first time you press the key.";
}

std::string assistant_about() { return voice::assistant_about(voice::saved(), voice::DOWNLOAD_MB); }

std::string pc_name_shown(const std::string& given, const std::string& computer_name) {
  return given.empty() ? computer_name : given;
}

std::string pc_name_returned(const std::string& field, const std::string& computer_name) {
  std::string name = trim_white_space(field);
  return name == computer_name ? std::string() : name;
}

std::string update_status(const nlohmann::json& update_days,
                          const std::optional<std::chrono::year_month_day>& last_checked,
                          const std::optional<std::string>& skipped, std::chrono::year_month_day today) {
  return selfupdate::settings_status(selfupdate::describe(update_days), last_checked, skipped, today);
}

Enabled enabled_controls(const FormState& s) {
  Enabled e;
  e.cues = s.sound_on;
  e.thinking_style = s.sound_on && (!s.has_thinking_cue || s.thinking_cue_on);
  e.drive_mode = s.drive_on;
  e.show_thinking = s.responses_only;
  e.listening = s.voice_input || s.assistant_on;
  e.assistant = s.assistant_on;
  e.combination = e.listening && s.combination;
  return e;
}

std::string voice_key_problem(const voice::VoiceKey& chosen, bool voice_input, bool assistant_on,
                              bool listening_at_open, const voice::VoiceKey& given,
                              const std::function<std::string(const voice::VoiceKey&)>& why_unavailable) {
  if (!voice_input && !assistant_on) return "";
  if (listening_at_open && chosen == given) return chosen.problem();
  return why_unavailable ? why_unavailable(chosen) : chosen.problem();
}

SettingsValues settings_values(const std::optional<nlohmann::json>& f,
                               const std::vector<std::pair<std::string, std::string>>& thinking_styles) {
  SettingsValues v;
  v.sound_enabled = value_in(f, sounds::SOUND_CUES);
  v.background_mode = one_of(value_in(f, sounds::BACKGROUND_AUDIO), background_choices(), "half");
  v.speak_responses = value_in(f, SPEAK_RESPONSES);
  v.responses_only = value_in(f, RESPONSES_ONLY);
  v.show_thinking = value_in(f, SHOW_THINKING);
  v.stream_log = value_in(f, STREAM_LOG);
  v.focus_log = value_in(f, FOCUS_LOG);
  v.show_path_in_title = value_in(f, SHOW_PATH_IN_TITLE);
  v.theme = one_of(value_in(f, THEME), theme_choices(), "system");
  v.update_days = selfupdate::normalise(value_in(f, selfupdate::DAYS));
  const nlohmann::json cues = value_in(f, sounds::CUE_ENABLED);
  for (const auto& [key, label] : sounds::CUES_IN_ORDER) {
    const auto it = cues.find(key);
    v.cue_states[key] = it == cues.end() || !it->is_boolean() || it->get<bool>();
  }
  const std::string style = value_in(f, sounds::THINKING_STYLE);
  const bool known =
      std::any_of(thinking_styles.begin(), thinking_styles.end(), [&](const auto& s) { return s.first == style; });
  if (known) {
    v.thinking_style = style;
  } else if (!thinking_styles.empty()) {
    v.thinking_style = thinking_styles.front().first;
  }
  v.drive_from_chat = value_in(f, selfdrive::FROM_CHAT);
  v.drive_mode = one_of(value_in(f, selfdrive::CHAT_MODE), drive_mode_choices(), std::string(selfdrive::SUPERVISED));
  const std::string drive_voice = value_in(f, selfdrive::VOICE);
  if (!drive_voice.empty() && drive_voice != selfdrive::SYSTEM_DEFAULT_VOICE) v.drive_voice = drive_voice;
  v.drive_speed = value_in(f, selfdrive::SPEED);
  v.drive_speak_waiting = value_in(f, selfdrive::SPEAK_WAITING);
  v.launcher_on = value_in(f, PROJECT_LAUNCHER);
  v.pc_name = value_in(f, PC_NAME);
  v.assistant_on = value_in(f, BACKGROUND_VOICE);
  v.voice_input = value_in(f, VOICE_INPUT);
  v.voice_key = voice::saved_in(f);
  v.mic_quiet_after = number_among(value_in(f, voice::MIC_QUIET_AFTER), as_vector(voice::QUIET_AFTER_CHOICES),
                                   voice::DEFAULT_QUIET_AFTER);
  v.mic_wait_for_speech = number_among(value_in(f, voice::MIC_WAIT_FOR_SPEECH),
                                       as_vector(voice::WAIT_FOR_SPEECH_CHOICES), voice::DEFAULT_WAIT_FOR_SPEECH);
  v.voice_model = recognition_model(value_in(f, voice::VOICE_MODEL));
  v.assistant_voice = voice_setting(value_in(f, voice::ASSISTANT_VOICE));
  v.assistant_rate = whole_rate(value_in(f, voice::ASSISTANT_RATE));
  v.assistant_fresh_after = number_among(value_in(f, voice::ASSISTANT_FRESH_AFTER),
                                         as_vector(voice::FRESH_AFTER_CHOICES), voice::DEFAULT_FRESH_AFTER);
  for (const Setting<bool>* reader : READER_SWITCHES) v.reader_switches[reader->key] = value_in(f, *reader);
  return v;
}

SettingsChanges settings_changes(const SettingsValues& v) {
  nlohmann::json cues = nlohmann::json::object();
  for (const auto& [key, label] : sounds::CUES_IN_ORDER) {
    const auto it = v.cue_states.find(key);
    cues[key] = it == v.cue_states.end() || it->second;
  }
  SettingsChanges out = {
      change(sounds::SOUND_CUES, v.sound_enabled),
      change(sounds::BACKGROUND_AUDIO, v.background_mode),
      change(sounds::CUE_ENABLED, cues),
  };
  if (v.thinking_style) out.push_back(change(sounds::THINKING_STYLE, *v.thinking_style));
  const SettingsChanges rest = {
      change(SPEAK_RESPONSES, v.speak_responses),
      change(RESPONSES_ONLY, v.responses_only),
      change(SHOW_THINKING, v.show_thinking),
      change(selfdrive::FROM_CHAT, v.drive_from_chat),
      change(selfdrive::CHAT_MODE, v.drive_mode),
      change(selfdrive::VOICE, v.drive_voice.value_or(selfdrive::SYSTEM_DEFAULT_VOICE)),
      change(selfdrive::SPEED, v.drive_speed),
      change(selfdrive::SPEAK_WAITING, v.drive_speak_waiting),
      change(STREAM_LOG, v.stream_log),
      change(FOCUS_LOG, v.focus_log),
      change(SHOW_PATH_IN_TITLE, v.show_path_in_title),
      change(THEME, v.theme),
      change(selfupdate::DAYS, v.update_days),
      change(PC_NAME, v.pc_name),
  };
  out.insert(out.end(), rest.begin(), rest.end());
  for (const auto& [key, on] : v.reader_switches) out.emplace_back(key, on);
  const SettingsChanges voice_settings = {
      change(voice::ASSISTANT_FRESH_AFTER, v.assistant_fresh_after),
      change(voice::VOICE_MODEL, v.voice_model),
      change(voice::ASSISTANT_VOICE, v.assistant_voice.value_or("")),
      change(voice::ASSISTANT_RATE, v.assistant_rate),
  };
  out.insert(out.end(), voice_settings.begin(), voice_settings.end());
  for (auto& item : voice::as_settings(v.voice_key)) out.push_back(std::move(item));
  out.push_back(change(voice::MIC_QUIET_AFTER, v.mic_quiet_after));
  out.push_back(change(voice::MIC_WAIT_FOR_SPEECH, v.mic_wait_for_speech));
  return out;
}

}  // namespace vellora
