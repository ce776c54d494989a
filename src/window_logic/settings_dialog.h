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

#include "voice/keys.h"

namespace vellora {

// One switch shown as a check box: its key, its label (with its access key) and whether it
// is on. Used for the sound cues and the screen-reader switches.
struct NamedSwitch {
  std::string key;
  std::string label;
  bool on = true;
};

// A choice of a drop-down list: the value stored, and the label shown.
struct Choice {
  std::string value;
  std::string label;
  bool operator==(const Choice&) const = default;
};

// Everything the window hands the dialog. The first nine fields must be set by the caller;
// the others carry the defaults the dialog assumes when the caller has nothing. Loose
// values (JSON) are normalised as the dialog opens.
struct SettingsInput {
  bool sound_enabled = true;
  std::string background_mode = "half";
  bool speak_responses = true;
  bool responses_only = true;
  bool show_thinking = true;
  bool stream_log = false;
  std::vector<NamedSwitch> cue_states;
  std::string thinking_style;
  std::vector<std::pair<std::string, std::string>> thinking_styles;  // (key, label)
  // Plays a thinking style once, whatever the switches say; may be empty.
  std::function<void(const std::string& style)> on_preview_thinking;
  bool focus_log = false;
  bool show_path_in_title = false;
  std::string theme = "system";
  bool drive_from_chat = true;
  std::string drive_mode = "supervised";
  std::optional<std::string> drive_voice;
  int drive_speed = 3;
  bool drive_speak_waiting = true;
  std::optional<std::string> projects_root;
  bool launcher_on = false;
  std::string pc_name;
  bool assistant_on = false;
  bool voice_input = true;
  nlohmann::json voice_model = nullptr;
  nlohmann::json assistant_voice = nullptr;
  nlohmann::json assistant_rate = 0;
  nlohmann::json assistant_fresh_after = 30;
  voice::VoiceKey voice_key = voice::DEFAULT;
  nlohmann::json mic_quiet_after = 3;
  nlohmann::json mic_wait_for_speech = 5;
  nlohmann::json update_days = 1;
  std::optional<std::chrono::year_month_day> update_last_checked;
  std::optional<std::string> update_skipped;
  std::vector<NamedSwitch> reader_switches;
};

// The 29 values the dialog returns: the normalised input until Save, the controls' values
// after it.
struct SettingsChoices {
  bool sound_enabled = true;
  std::string background_mode;
  bool speak_responses = true;
  bool responses_only = true;
  bool show_thinking = true;
  bool stream_log = false;
  bool focus_log = false;
  bool show_path_in_title = false;
  std::string theme;
  int update_days = 1;
  std::map<std::string, bool> cue_states;
  std::optional<std::string> thinking_style;
  bool drive_from_chat = true;
  std::string drive_mode;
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
  std::string voice_model;
  std::optional<std::string> assistant_voice;  // always set after Save
  int assistant_rate = 0;
  int assistant_fresh_after = 30;
  std::map<std::string, bool> reader_switches;
};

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

// The dialog's attributes as it opens.
SettingsChoices normalised(const SettingsInput& input);

// What the window hands the dialog, read from the settings file through the settings
// table (a missing or mistyped value is the key's default). The preview callback is the
// caller's to set.
SettingsInput settings_input_from_store();

// Stores what Save returned, key by key. Throws as save_setting does.
void store_choices(const SettingsChoices& choices);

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
