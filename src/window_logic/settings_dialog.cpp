#include "window_logic/settings_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "drive/drive_choices.h"
#include "drive/drive_keys.h"
#include "selfupdate/update_interval.h"
#include "selfupdate/update_phrases.h"
#include "sounds/cues.h"
#include "store/applog.h"
#include "store/settings.h"
#include "store/settings_table.h"
#include "text/text_trim.h"
#include "voice/keys.h"
#include "voice/voice_choices.h"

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

SettingsChoices normalised(const SettingsInput& in) {
  SettingsChoices out;
  out.sound_enabled = in.sound_enabled;
  out.background_mode = one_of(in.background_mode, background_choices(), "half");
  out.speak_responses = in.speak_responses;
  out.responses_only = in.responses_only;
  out.show_thinking = in.show_thinking;
  out.stream_log = in.stream_log;
  out.focus_log = in.focus_log;
  out.show_path_in_title = in.show_path_in_title;
  out.theme = one_of(in.theme, theme_choices(), "system");
  out.update_days = selfupdate::normalise(in.update_days);
  for (const NamedSwitch& cue : in.cue_states) out.cue_states[cue.key] = cue.on;
  const auto& styles = in.thinking_styles;
  const bool known =
      std::any_of(styles.begin(), styles.end(), [&](const auto& s) { return s.first == in.thinking_style; });
  if (known) {
    out.thinking_style = in.thinking_style;
  } else if (!styles.empty()) {
    out.thinking_style = styles.front().first;
  }
  out.drive_from_chat = in.drive_from_chat;
  out.drive_mode = one_of(in.drive_mode, drive_mode_choices(), std::string(selfdrive::SUPERVISED));
  if (in.drive_voice && !in.drive_voice->empty()) out.drive_voice = in.drive_voice;
  out.drive_speed = in.drive_speed;
  out.drive_speak_waiting = in.drive_speak_waiting;
  out.launcher_on = in.launcher_on;
  out.pc_name = in.pc_name;
  out.assistant_on = in.assistant_on;
  out.voice_input = in.voice_input;
  out.voice_key = in.voice_key;
  out.mic_quiet_after =
      number_among(in.mic_quiet_after, as_vector(voice::QUIET_AFTER_CHOICES), voice::DEFAULT_QUIET_AFTER);
  out.mic_wait_for_speech =
      number_among(in.mic_wait_for_speech, as_vector(voice::WAIT_FOR_SPEECH_CHOICES), voice::DEFAULT_WAIT_FOR_SPEECH);
  out.voice_model = recognition_model(in.voice_model);
  out.assistant_voice = voice_setting(in.assistant_voice);
  out.assistant_rate = whole_rate(in.assistant_rate);
  out.assistant_fresh_after =
      number_among(in.assistant_fresh_after, as_vector(voice::FRESH_AFTER_CHOICES), voice::DEFAULT_FRESH_AFTER);
  for (const NamedSwitch& rs : in.reader_switches) out.reader_switches[rs.key] = rs.on;
  return out;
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

SettingsInput settings_input_from_store() {
  namespace as = app_settings;
  SettingsInput in;
  in.sound_enabled = as::flag("sound_cues");
  in.background_mode = as::text("background_audio");
  in.speak_responses = as::flag("speak_responses");
  in.responses_only = as::flag("responses_only");
  in.show_thinking = as::flag("show_thinking");
  in.stream_log = as::flag("stream_log");
  const nlohmann::json cues = as::value("cue_enabled");
  for (const auto& [key, label] : sounds::CUES_IN_ORDER) {
    const auto it = cues.find(key);
    in.cue_states.push_back({key, label, it == cues.end() || !it->is_boolean() || it->get<bool>()});
  }
  in.thinking_style = as::text("thinking_style");
  in.thinking_styles = sounds::THINKING_STYLES;
  in.focus_log = as::flag("focus_log");
  in.show_path_in_title = as::flag("show_path_in_title");
  in.theme = as::text("theme");
  in.drive_from_chat = as::flag("selfdrive_from_chat");
  in.drive_mode = as::text("selfdrive_chat_mode");
  const std::string drive_voice = as::text(selfdrive::VOICE);
  if (drive_voice != selfdrive::SYSTEM_DEFAULT_VOICE) in.drive_voice = drive_voice;
  in.drive_speed = as::number(selfdrive::SPEED);
  in.drive_speak_waiting = as::flag(selfdrive::SPEAK_WAITING);
  if (const nlohmann::json root = as::value("projects_root"); root.is_string())
    in.projects_root = root.get<std::string>();
  in.launcher_on = as::flag("project_launcher");
  in.pc_name = as::text("pc_name");
  in.assistant_on = as::flag("background_voice");
  in.voice_input = as::flag("voice_input");
  // The loose values are normalised to the dialog's choices as it opens.
  in.voice_model = as::value(voice::VOICE_MODEL);
  in.assistant_voice = as::value(voice::ASSISTANT_VOICE);
  in.assistant_rate = as::value(voice::ASSISTANT_RATE);
  in.assistant_fresh_after = as::value(voice::ASSISTANT_FRESH_AFTER);
  in.voice_key = voice::saved();
  in.mic_quiet_after = as::value(voice::MIC_QUIET_AFTER);
  in.mic_wait_for_speech = as::value(voice::MIC_WAIT_FOR_SPEECH);
  in.update_days = as::value("app_update_days");
  for (const char* key : as::READER_SWITCHES) in.reader_switches.push_back({key, as::label(key), as::flag(key)});
  return in;
}

void store_choices(const SettingsChoices& c) {
  save_setting("sound_cues", c.sound_enabled);
  save_setting("background_audio", c.background_mode);
  save_setting("cue_enabled", c.cue_states);
  if (c.thinking_style) save_setting("thinking_style", *c.thinking_style);
  for (const auto& [key, value] :
       std::vector<std::pair<const char*, bool>>{{"speak_responses", c.speak_responses},
                                                 {"responses_only", c.responses_only},
                                                 {"show_thinking", c.show_thinking},
                                                 {"show_path_in_title", c.show_path_in_title},
                                                 {"stream_log", c.stream_log},
                                                 {"focus_log", c.focus_log},
                                                 {"selfdrive_from_chat", c.drive_from_chat},
                                                 {selfdrive::SPEAK_WAITING, c.drive_speak_waiting},
                                                 {"project_launcher", c.launcher_on},
                                                 {"background_voice", c.assistant_on},
                                                 {"voice_input", c.voice_input}}) {
    save_setting(key, value);
  }
  save_setting("theme", c.theme);
  save_setting("selfdrive_chat_mode", c.drive_mode);
  save_setting(selfdrive::VOICE, c.drive_voice.value_or(selfdrive::SYSTEM_DEFAULT_VOICE));
  save_setting(selfdrive::SPEED, c.drive_speed);
  save_setting("app_update_days", c.update_days);
  save_setting("pc_name", c.pc_name);
  for (const auto& [key, on] : c.reader_switches) save_setting(key, on);
  save_setting(voice::VOICE_MODEL, c.voice_model);
  save_setting(voice::ASSISTANT_VOICE, c.assistant_voice.value_or(""));
  save_setting(voice::ASSISTANT_RATE, c.assistant_rate);
  save_setting(voice::ASSISTANT_FRESH_AFTER, c.assistant_fresh_after);
  save_setting(voice::MIC_QUIET_AFTER, c.mic_quiet_after);
  save_setting(voice::MIC_WAIT_FOR_SPEECH, c.mic_wait_for_speech);
  for (const auto& [key, value] : voice::as_settings(c.voice_key)) save_setting(key, value);
}

}  // namespace vellora
