// What the App settings dialog shows and returns, apart from its controls: the values the
// window passes in and how each is normalised to the choices offered, the dialog's own
// choice lists and labels, the two voice lists, the explanations, the enabling rules, the
// voice key check before Save and the values Save returns. No window code here.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/settings.h"
#include "voice/keys.h"

namespace vellora {

// A choice of a drop-down list: the value stored, and the label shown.
struct Choice {
  std::string value;
  std::string label;
  bool operator==(const Choice&) const = default;
};

// Every value App settings shows and Save returns, each normalised to the choices the
// dialog offers: read from the settings file (and the window's own state) as the dialog
// opens, the controls' values after Save.
struct SettingsValues {
  bool sound_enabled = true;
  std::string background_mode = "half";
  bool speak_responses = true;
  bool responses_only = true;
  bool show_thinking = true;
  bool stream_log = false;
  bool focus_log = false;
  bool show_path_in_title = false;
  std::string theme = "system";
  int update_days = 1;
  std::map<std::string, bool> cue_states;  // by cue name; a cue missing here is on
  std::optional<std::string> thinking_style;
  bool drive_from_chat = true;
  std::string drive_mode = "supervised";
  std::optional<std::string> drive_voice;  // nothing: the system default voice
  int drive_speed = 3;
  bool drive_speak_waiting = true;
  bool launcher_on = false;
  std::string pc_name;  // empty: follows the computer's name
  bool assistant_on = false;
  bool voice_input = true;
  voice::VoiceKey voice_key;
  int mic_quiet_after = 3;
  int mic_wait_for_speech = 5;
  std::string voice_model = "base.en";
  std::optional<std::string> assistant_voice;  // always set after Save
  int assistant_rate = 0;
  int assistant_fresh_after = 30;
  // The screen-reader switches by key; the dialog shows their page only when there are any.
  std::map<std::string, bool> reader_switches;
  bool operator==(const SettingsValues&) const = default;
};

// What the dialog shows beside the values.
struct SettingsContext {
  std::vector<std::pair<std::string, std::string>> cues;             // (name, label), in the order shown
  std::vector<std::pair<std::string, std::string>> thinking_styles;  // (key, label)
  // Plays a thinking style once, whatever the switches say; may be empty.
  std::function<void(const std::string& style)> on_preview_thinking;
  std::optional<std::string> projects_root;
  std::optional<std::chrono::year_month_day> update_last_checked;
  std::optional<std::string> update_skipped;
};

// The values as the settings file holds them (nothing: unreadable), each missing or
// unusable one its default, normalised to the dialog's choices. `thinking_styles` are the
// styles offered: an unknown style becomes the first, and with none there is no style.
SettingsValues settings_values(const std::optional<nlohmann::json>& settings,
                               const std::vector<std::pair<std::string, std::string>>& thinking_styles);

// What a Save stores, in one write: every value under its key, apart from the three
// background switches, which the background switches store as they apply them.
SettingsChanges settings_changes(const SettingsValues& values);

// The dialog's own choice lists, in display order.
const std::vector<Choice>& theme_choices();
const std::vector<Choice>& background_choices();
const std::vector<Choice>& voice_model_choices();
const std::vector<Choice>& drive_mode_choices();
const std::vector<Choice>& update_period_choices();
const std::vector<Choice>& voice_key_kind_choices();
std::vector<Choice> quiet_after_choices();
std::vector<Choice> wait_for_speech_choices();
std::vector<Choice> fresh_after_choices();

// The position of `value` in `choices`, or nothing.
std::optional<int> index_of_value(const std::vector<Choice>& choices, const std::string& value);

// `value` when it is one of `allowed`, else `fallback`.
std::string one_of(const std::string& value, const std::vector<Choice>& allowed, const std::string& fallback);
// A stored number when it is one of `allowed` (a number whose value is one of them), else
// `fallback`; text and other values give the fallback.
int number_among(const nlohmann::json& value, const std::vector<int>& allowed, int fallback);
// A speaking rate: a number truncated toward zero; anything else 0.
int whole_rate(const nlohmann::json& value);
// A voice setting: an empty or missing value (or one that is not text) is nothing.
std::optional<std::string> voice_setting(const nlohmann::json& value);
// The recognition model: one of voice::MODELS, else the default model.
std::string recognition_model(const nlohmann::json& value);

// "{seconds} seconds", or `never` for 0.
std::string seconds_label(int seconds, const std::string& never);
// "Never" for 0; "{minutes} minutes" under 60; else whole hours, "1 hour" or "{n} hours".
std::string fresh_after_label(int minutes);

// Claude's voice list as (setting, label): the natural voices, "Windows default voice", then
// every installed Windows voice.
std::vector<Choice> claude_voices(const std::vector<std::string>& windows_voices);
// Self Drive's voice list: "System default" and every installed Windows voice.
std::vector<Choice> drive_voices(const std::vector<std::string>& windows_voices);
// `list` with `given` added at its end (as both value and label) when none of its entries
// holds it; answers the list and the position of `given` in it.
std::pair<std::vector<Choice>, int> with_chosen(std::vector<Choice> list, const std::string& given);

// The installed Windows voices as `lister` gives them; when it raises, one line to the
// "selfdrive" log and an empty list.
std::vector<std::string> windows_voices_from(const std::function<std::vector<std::string>()>& lister);

// The Phone tab's explanation of the Project Launcher, and whether its check box may be
// used: without a projects folder only to switch the launcher off.
std::string launcher_explanation(bool on, bool has_root);
bool launcher_box_enabled(bool on, bool has_root);
// The text up to the first blank line.
std::string first_paragraph(const std::string& text);

// Self Drive's keys one sentence a line.
std::string drive_keys_text();
// The Voice Assistant's and voice input's explanations.
std::string voice_input_about();
std::string assistant_about();

// The name field's first text: the saved name, or the computer's name when it is empty.
std::string pc_name_shown(const std::string& given, const std::string& computer_name);
// What Save returns for the name field: trimmed, and empty when it is exactly the
// computer's own name.
std::string pc_name_returned(const std::string& field, const std::string& computer_name);

// The update status sentence for the period as saved.
std::string update_status(const nlohmann::json& update_days,
                          const std::optional<std::chrono::year_month_day>& last_checked,
                          const std::optional<std::string>& skipped, std::chrono::year_month_day today);

// The state of the controls the enabling rules read.
struct FormState {
  bool sound_on = true;
  bool has_thinking_cue = false;
  bool thinking_cue_on = true;
  bool drive_on = true;
  bool responses_only = true;
  bool voice_input = true;
  bool assistant_on = false;
  bool combination = false;  // the voice key list is on "A key combination"
};
// Which controls are enabled, by the enabling rules.
struct Enabled {
  bool cues = true;            // the volume list and every cue box
  bool thinking_style = true;  // the style list
  bool drive_mode = true;
  bool show_thinking = true;
  bool listening = true;    // the voice key, recognition and both microphone lists
  bool assistant = true;    // Claude's voice, speed, Play sample, new-conversation list
  bool combination = true;  // the modifier boxes and the key list
  bool operator==(const Enabled&) const = default;
};
Enabled enabled_controls(const FormState& state);

// The voice key check before Save. `voice_input` and `assistant_on` are the boxes as ticked
// now; `listening_at_open` whether either switch was on when the dialog opened, `given` the
// key passed in. `why_unavailable` asks Windows (key's own rule, then the probe).
std::string voice_key_problem(const voice::VoiceKey& chosen, bool voice_input, bool assistant_on,
                              bool listening_at_open, const voice::VoiceKey& given,
                              const std::function<std::string(const voice::VoiceKey&)>& why_unavailable);

// The sample sentence and the reason a natural voice cannot be sampled yet.
inline constexpr const char* SAMPLE_TEXT = "Hello. This is how Claude sounds when it answers you.";
inline constexpr const char* NOT_DOWNLOADED =
    "The natural voices are downloaded the first time voice is switched on. They can be played once that has "
    "finished.";

}  // namespace vellora
