// The App settings dialog's wording, choice lists, normalisation, enabling rules and voice
// key check, apart from its controls.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "store/paths.h"
#include "store/store_fixture.h"
#include "voice/voice_choices.h"
#include "window_logic/dialogs/settings_dialog.h"

using namespace vellora;
using nlohmann::json;

namespace {

const std::vector<std::pair<std::string, std::string>> STYLES = {{"heartbeat", "Heartbeat"}, {"ticks", "Ticks"}};

}  // namespace

TEST(SettingsForm, EachStoredValueIsNormalisedToTheChoicesOffered) {
  struct Case {
    const char* name;
    json stored;
    std::function<void(const SettingsValues&)> expect;
  };
  const std::vector<Case> cases = {
      {"unknown volume rule",
       {{"background_audio", "loud"}},
       [](const SettingsValues& c) { EXPECT_EQ(c.background_mode, "half"); }},
      {"known volume rule",
       {{"background_audio", "silent"}},
       [](const SettingsValues& c) { EXPECT_EQ(c.background_mode, "silent"); }},
      {"theme in capitals", {{"theme", "Dark"}}, [](const SettingsValues& c) { EXPECT_EQ(c.theme, "system"); }},
      {"dark theme", {{"theme", "dark"}}, [](const SettingsValues& c) { EXPECT_EQ(c.theme, "dark"); }},
      {"unknown drive mode",
       {{"selfdrive_chat_mode", "fast"}},
       [](const SettingsValues& c) { EXPECT_EQ(c.drive_mode, "supervised"); }},
      {"update every two days", {{"app_update_days", 2}}, [](const SettingsValues& c) { EXPECT_EQ(c.update_days, 1); }},
      {"update period as text",
       {{"app_update_days", "7"}},
       [](const SettingsValues& c) { EXPECT_EQ(c.update_days, 7); }},
      {"update period a word",
       {{"app_update_days", "weekly"}},
       [](const SettingsValues& c) { EXPECT_EQ(c.update_days, 1); }},
      {"update only when asked",
       {{"app_update_days", 0}},
       [](const SettingsValues& c) { EXPECT_EQ(c.update_days, 0); }},
      {"timings outside their lists",
       {{"voice_mic_quiet_after", 6}, {"voice_mic_wait_for_speech", 3}, {"voice_assistant_fresh_after", 45}},
       [](const SettingsValues& c) {
         EXPECT_EQ(c.mic_quiet_after, 3);
         EXPECT_EQ(c.mic_wait_for_speech, 5);
         EXPECT_EQ(c.assistant_fresh_after, 30);
       }},
      {"timings within their lists",
       {{"voice_mic_quiet_after", 0}, {"voice_mic_wait_for_speech", 15.0}, {"voice_assistant_fresh_after", "120"}},
       [](const SettingsValues& c) {
         EXPECT_EQ(c.mic_quiet_after, 0);
         EXPECT_EQ(c.mic_wait_for_speech, 15);
         EXPECT_EQ(c.assistant_fresh_after, 30);  // text is no number
       }},
      {"another model",
       {{"voice_model", "large"}},
       [](const SettingsValues& c) { EXPECT_EQ(c.voice_model, "base.en"); }},
      {"the slower model",
       {{"voice_model", "small.en"}},
       [](const SettingsValues& c) { EXPECT_EQ(c.voice_model, "small.en"); }},
      {"fractional rate",
       {{"voice_assistant_rate", 2.9}},
       [](const SettingsValues& c) { EXPECT_EQ(c.assistant_rate, 2); }},
      {"negative fractional rate",
       {{"voice_assistant_rate", -2.9}},
       [](const SettingsValues& c) { EXPECT_EQ(c.assistant_rate, -2); }},
      {"rate as text",
       {{"voice_assistant_rate", "fast"}},
       [](const SettingsValues& c) { EXPECT_EQ(c.assistant_rate, 0); }},
      {"empty voices",
       {{"voice_assistant_voice", ""}, {"selfdrive_voice", ""}},
       [](const SettingsValues& c) {
         EXPECT_FALSE(c.assistant_voice);
         EXPECT_FALSE(c.drive_voice);
       }},
      {"the system default drive voice is no voice",
       {{"selfdrive_voice", "System default"}},
       [](const SettingsValues& c) { EXPECT_FALSE(c.drive_voice); }},
      {"unknown thinking style",
       {{"thinking_style", "bells"}},
       [](const SettingsValues& c) { EXPECT_EQ(c.thinking_style, "heartbeat"); }},
      {"cues and reader switches by key, a cue not stored or not a flag on",
       {{"cue_enabled", {{"thinking", false}, {"reply", "no"}}}, {"entry_line", false}},
       [](const SettingsValues& c) {
         EXPECT_EQ(c.cue_states.size(), 15u);
         EXPECT_FALSE(c.cue_states.at("thinking"));
         EXPECT_TRUE(c.cue_states.at("reply"));
         EXPECT_EQ(c.reader_switches,
                   (std::map<std::string, bool>{{"entry_line", false}, {"narrator_quiet_caret", true}}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.expect(settings_values(c.stored, STYLES));
  }
  EXPECT_FALSE(settings_values(json{{"thinking_style", "ticks"}}, {}).thinking_style) << "no thinking styles at all";
  // An unreadable file and an empty one give the same defaults.
  EXPECT_EQ(settings_values(std::nullopt, STYLES), settings_values(json::object(), STYLES));
  const SettingsValues defaults = settings_values(std::nullopt, STYLES);
  EXPECT_TRUE(defaults.voice_input && defaults.speak_responses && !defaults.launcher_on);
  EXPECT_EQ(defaults.voice_key, voice::DEFAULT);
  EXPECT_EQ(defaults.thinking_style, "heartbeat");
}

TEST(SettingsForm, ASaveStoresEveryValueUnderItsKeyAndReadsBackTheSame) {
  SettingsValues v = settings_values(std::nullopt, STYLES);
  v.drive_voice = "Microsoft Zira";
  v.assistant_voice = "windows";
  v.voice_key = voice::make("combination", {"alt", "ctrl"}, "K");
  v.cue_states["thinking"] = false;
  v.reader_switches["entry_line"] = false;
  v.pc_name = "Study";
  v.update_days = 30;
  v.launcher_on = true;  // the background switches store their own keys
  json file = json::object();
  for (const auto& [key, value] : settings_changes(v)) {
    EXPECT_FALSE(file.contains(key)) << key << " twice";
    file[key] = value;
  }
  EXPECT_FALSE(file.contains("project_launcher") || file.contains("background_voice") || file.contains("voice_input"));
  EXPECT_EQ(file["voice_key_mods"], json::array({"ctrl", "alt"}));
  SettingsValues back = settings_values(file, STYLES);
  back.launcher_on = true;
  EXPECT_EQ(back, v);
}

TEST(SettingsForm, SecondsAndMinutesLabels) {
  EXPECT_EQ(seconds_label(0, "Never, only the voice key"), "Never, only the voice key");
  EXPECT_EQ(seconds_label(8, "Never"), "8 seconds");
  const std::vector<std::pair<int, std::string>> minutes = {{0, "Never"},    {15, "15 minutes"}, {59, "59 minutes"},
                                                            {60, "1 hour"},  {119, "1 hour"},    {120, "2 hours"},
                                                            {150, "2 hours"}};
  for (const auto& [value, label] : minutes) EXPECT_EQ(fresh_after_label(value), label) << value;

  auto labels = [](const std::vector<Choice>& list) {
    std::vector<std::string> out;
    for (const Choice& c : list) out.push_back(c.label);
    return out;
  };
  EXPECT_EQ(labels(quiet_after_choices()), (std::vector<std::string>{"2 seconds", "3 seconds", "4 seconds", "5 seconds",
                                                                     "8 seconds", "Never, only the voice key"}));
  EXPECT_EQ(labels(wait_for_speech_choices()),
            (std::vector<std::string>{"5 seconds", "8 seconds", "10 seconds", "15 seconds", "Never"}));
  EXPECT_EQ(labels(fresh_after_choices()),
            (std::vector<std::string>{"15 minutes", "30 minutes", "1 hour", "2 hours", "Never"}));
  EXPECT_EQ(
      labels(voice_model_choices()),
      (std::vector<std::string>{"Faster (about 140 megabytes)", "More accurate but slower (about 480 megabytes)"}));
}

TEST(SettingsForm, VoiceListsAndTheGivenVoiceAtTheirEnd) {
  const auto claude = claude_voices({"Microsoft David", "Microsoft Zira"});
  ASSERT_EQ(claude.size(), 28u + 1 + 2);
  EXPECT_EQ(claude.front(), (Choice{"kokoro:af_heart", "Heart, American female, natural voice"}));
  EXPECT_EQ(claude[27], (Choice{"kokoro:bm_daniel", "Daniel, British male, natural voice"}));
  EXPECT_EQ(claude[28], (Choice{"windows", "Windows default voice"}));
  EXPECT_EQ(claude[30], (Choice{"Microsoft Zira", "Microsoft Zira"}));

  struct Case {
    std::vector<std::string> installed;
    std::string given;
    std::size_t size;
    int at;
  };
  const std::vector<Case> drive = {
      {{"Microsoft David"}, "System default", 2, 0},
      {{"Microsoft David"}, "Microsoft David", 2, 1},
      {{"Microsoft David"}, "Old voice", 3, 2},
      {{}, "Old voice", 2, 1},
  };
  for (const Case& c : drive) {
    SCOPED_TRACE(c.given);
    auto [list, at] = with_chosen(drive_voices(c.installed), c.given);
    EXPECT_EQ(list.size(), c.size);
    EXPECT_EQ(list.front().value, "System default");
    EXPECT_EQ(at, c.at);
    EXPECT_EQ(list[static_cast<std::size_t>(at)].value, c.given);
  }
  auto [with_old, at] = with_chosen(claude_voices({}), "kokoro:zz_gone");
  EXPECT_EQ(with_old.size(), 30u);
  EXPECT_EQ(at, 29);
}

TEST(SettingsForm, NaturalVoiceSettings) {
  EXPECT_EQ(voice::voice_from_setting(std::nullopt), "af_heart");
  EXPECT_EQ(voice::voice_from_setting("kokoro:bf_emma"), "bf_emma");
  EXPECT_EQ(voice::voice_from_setting("kokoro:unknown"), "af_heart");
  EXPECT_FALSE(voice::voice_from_setting("windows"));
  EXPECT_FALSE(voice::voice_from_setting("Microsoft David"));
}

class SettingsFormStore : public vellora::testing::WorkingFolderTest {};

TEST_F(SettingsFormStore, WindowsVoicesThatCannotBeListedLeaveOneLogLine) {
  EXPECT_EQ(windows_voices_from([] { return std::vector<std::string>{"A voice"}; }),
            std::vector<std::string>{"A voice"});
  EXPECT_TRUE(windows_voices_from({}).empty());
  EXPECT_TRUE(windows_voices_from([]() -> std::vector<std::string> { throw std::runtime_error("no speech"); }).empty());
  std::ifstream log(std::filesystem::path(logs_dir()) / "selfdrive.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("settings: Windows voices could not be listed: no speech"), std::string::npos)
      << text.str();
}

TEST(SettingsForm, ProjectLauncherExplanationAndItsSwitch) {
  struct Case {
    bool on, has_root;
    std::string begins;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {false, false,
       "The Project Launcher is unavailable until you set a projects folder.\n\nSet a projects folder first", false},
      {true, false, "The Project Launcher is on, but has no projects to open until you set a projects folder.\n\n",
       true},
      {false, true, "The Project Launcher lets you start a project", true},
      {true, true, "The Project Launcher lets you start a project", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begins);
    const std::string text = launcher_explanation(c.on, c.has_root);
    EXPECT_EQ(text.rfind(c.begins, 0), 0u) << text;
    EXPECT_EQ(launcher_box_enabled(c.on, c.has_root), c.enabled);
  }
  EXPECT_EQ(first_paragraph(launcher_explanation(true, false)),
            "The Project Launcher is on, but has no projects to open until you set a projects folder.");
  EXPECT_EQ(first_paragraph("one line"), "one line");
}

TEST(SettingsForm, TheComputersOwnNameIsReturnedAsEmpty) {
  struct Case {
    std::string field, returned;
  };
  const std::vector<Case> cases = {
      {"  DESKTOP-1  ", ""}, {"DESKTOP-1", ""}, {"desktop-1", "desktop-1"}, {" Study PC ", "Study PC"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(pc_name_returned(c.field, "DESKTOP-1"), c.returned) << c.field;
  EXPECT_EQ(pc_name_shown("", "DESKTOP-1"), "DESKTOP-1");
  EXPECT_EQ(pc_name_shown("Laptop", "DESKTOP-1"), "Laptop");
}

TEST(SettingsForm, SelfDriveKeysStandOneALine) {
  EXPECT_EQ(drive_keys_text(),
            "Control, windows, shift, enter carries on.\n"
            "Control, windows, shift, S skips the step.\n"
            "Control, windows, shift, Q stops the drive.\n"
            "Control, windows, shift, T takes over, to tell Claude what to do instead.\n"
            "Control, windows, shift, R repeats what was said.");
}

TEST(SettingsForm, EnablingRules) {
  struct Case {
    const char* name;
    FormState state;
    Enabled expected;
  };
  const FormState base;
  auto with = [&](std::function<void(FormState&)> change) {
    FormState s = base;
    change(s);
    return s;
  };
  auto enabled = [](std::function<void(Enabled&)> change) {
    Enabled e;
    e.assistant = false;
    e.combination = false;
    change(e);
    return e;
  };
  const std::vector<Case> cases = {
      {"as opened by default", base, enabled([](Enabled&) {})},
      {"sound off", with([](FormState& s) { s.sound_on = false; }),
       enabled([](Enabled& e) { e.cues = e.thinking_style = false; })},
      {"thinking cue off", with([](FormState& s) { s.has_thinking_cue = true, s.thinking_cue_on = false; }),
       enabled([](Enabled& e) { e.thinking_style = false; })},
      {"thinking cue on", with([](FormState& s) { s.has_thinking_cue = true; }), enabled([](Enabled&) {})},
      {"drive off", with([](FormState& s) { s.drive_on = false; }), enabled([](Enabled& e) { e.drive_mode = false; })},
      {"full conversation", with([](FormState& s) { s.responses_only = false; }),
       enabled([](Enabled& e) { e.show_thinking = false; })},
      {"nothing listens", with([](FormState& s) { s.voice_input = false, s.combination = true; }),
       enabled([](Enabled& e) { e.listening = false; })},
      {"only the assistant", with([](FormState& s) { s.voice_input = false, s.assistant_on = true; }),
       enabled([](Enabled& e) { e.assistant = true; })},
      {"combination while listening", with([](FormState& s) { s.combination = true; }),
       enabled([](Enabled& e) { e.combination = true; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(enabled_controls(c.state), c.expected);
  }
}

TEST(SettingsForm, VoiceKeyCheckAsksWindowsOnlyWhenItMeansSomething) {
  const voice::VoiceKey saved_combo = voice::make("combination", {"ctrl", "alt"}, "V");
  const voice::VoiceKey other_combo = voice::make("combination", {"ctrl", "alt"}, "B");
  const voice::VoiceKey shift_only = voice::make("combination", {"shift"}, "F5");
  const std::string taken = taken_message(other_combo, voice::HOTKEY_ALREADY_REGISTERED);
  struct Case {
    const char* name;
    voice::VoiceKey given, chosen;
    bool voice_input, assistant_on, listening_at_open;
    std::string expected;
    int asked;  // how often Windows was asked
  };
  const std::vector<Case> cases = {
      {"nothing listens", saved_combo, shift_only, false, false, true, "", 0},
      {"held by our own listener", saved_combo, saved_combo, true, false, true, "", 0},
      {"unchanged key still meets its own rule", shift_only, shift_only, true, false, true,
       voice::NO_STRONG_MODIFIER_PROBLEM, 0},
      {"changed key held elsewhere", saved_combo, other_combo, false, true, true, taken, 1},
      {"switched on with the saved key", saved_combo, saved_combo, true, false, false, "", 1},
      {"double tap", saved_combo, voice::DEFAULT, true, true, true, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    auto why = [&](const voice::VoiceKey& key) {
      ++asked;
      return key == other_combo ? taken : key.problem();
    };
    EXPECT_EQ(voice_key_problem(c.chosen, c.voice_input, c.assistant_on, c.listening_at_open, c.given, why),
              c.expected);
    EXPECT_EQ(asked, c.asked);
  }
}
