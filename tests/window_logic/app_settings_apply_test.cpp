// App settings as a window applies them, seen through a window that records what it would
// show, say and repaint, on real cues, real logs and a real settings file: the order after
// OK, the logs' sentences, the theme, the toggle keys, and the background switches with
// their one notice and the reload of a running background process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process_info.h"
#include "platform/sound_output.h"
#include "platform/workers.h"
#include "processes/background_start.h"
#include "processes/launcher.h"
#include "processes/peers.h"
#include "projects/remote_names.h"
#include "sounds/cues.h"
#include "store/focus_log.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "store/stream_log.h"
#include "voice/keys.h"
#include "window_logic/dialogs/app_settings_apply.h"

using namespace vellora;
using Json = nlohmann::json;

namespace {

// What the window was asked to do, in order, and what it said and wrote.
struct RecordingWindow : SettingsWindow {
  std::vector<std::string> calls, said;
  std::vector<std::pair<std::string, std::string>> notices;  // (label, text)
  std::size_t cues_played_at_first_say = 0;
  std::function<std::size_t()> cues_played;
  std::mutex mutex;
  std::vector<std::function<void()>> posted;

  void say(const std::string& text) override {
    if (said.empty() && cues_played) cues_played_at_first_say = cues_played();
    said.push_back(text);
  }
  void notify(const std::string& text, const std::string& label) override { notices.emplace_back(label, text); }
  void show_responses_only(bool on) override { calls.push_back(std::string("responses_only ") + (on ? "on" : "off")); }
  void show_thinking(bool on) override { calls.push_back(std::string("show_thinking ") + (on ? "on" : "off")); }
  void report_focus_to_log(bool on) override { calls.push_back(std::string("focus_reporter ") + (on ? "on" : "off")); }
  void refresh_title() override { calls.push_back("title"); }
  void repaint_theme(const std::string& choice) override { calls.push_back("theme " + choice); }
  std::function<void(std::function<void()>)> poster() override {
    return [this](std::function<void()> work) {
      std::lock_guard lock(mutex);
      posted.push_back(std::move(work));
    };
  }
  // Runs what was posted from other threads, as the GUI thread would, until `done` holds.
  bool run_posted_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      std::vector<std::function<void()>> work;
      {
        std::lock_guard lock(mutex);
        work.swap(posted);
      }
      for (auto& w : work) w();
      if (std::chrono::steady_clock::now() > end) return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
};

// The background seam as a test sees it: what was applied, reloads, and the report given.
struct RecordingBackground : BackgroundSwitches {
  std::vector<Switches> applied;
  int reloads = 0;
  std::optional<std::string> problem;
  void apply(const Switches& wanted, std::function<void(std::optional<std::string>)> on_done) override {
    applied.push_back(wanted);
    save_settings(switch_changes(wanted));
    std::thread([on_done, problem = problem] { on_done(problem); }).join();
  }
  void reload_running() override { ++reloads; }
};

class AppSettingsApplyTest : public vellora::testing::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    std::filesystem::create_directories(base_ / "cues");
    cues = std::make_unique<sounds::CuePlayer>(
        output, [this]() -> std::optional<std::string> { return (base_ / "cues").string(); });
    cues->follow_saved_settings([] { return settings_stamp(); }, [] { return read_settings(); },
                                [](const std::string& key, const Json& value) { save_setting(key, value); });
    stream = std::make_unique<StreamLog>(StreamLogOptions{(base_ / "stream.jsonl").string(), false});
    focus = std::make_unique<FocusLog>(false, (base_ / "focus.jsonl").string());
    window.cues_played = [this] { return output.played().size(); };
    apply = std::make_unique<AppSettingsApply>(window, DisplaySwitches{speak, responses_only, show_thinking}, *cues,
                                               *stream, *focus, background);
  }
  void TearDown() override {
    apply.reset();
    focus->close();
    stream->close();
    platform::workers::wait_all(std::chrono::seconds(10));
    WorkingFolderTest::TearDown();
  }
  // What the dialog would return unchanged.
  SettingsValues unchanged() const { return apply->dialog_values(); }

  platform::RecordingSoundOutput output;
  std::unique_ptr<sounds::CuePlayer> cues;
  std::unique_ptr<StreamLog> stream;
  std::unique_ptr<FocusLog> focus;
  RecordingWindow window;
  RecordingBackground background;
  bool speak = true, responses_only = true, show_thinking = true;
  std::unique_ptr<AppSettingsApply> apply;
};

}  // namespace

TEST_F(AppSettingsApplyTest, TheDialogIsGivenTheWindowsOwnStateAndTheSavedRest) {
  save_setting("app_update_skipped", "2.4.0");
  save_setting("pc_name", "Study");
  save_setting("background_voice", true);
  cues->set_thinking_style("drop");
  responses_only = false;
  apply->show_path_in_title = true;
  apply->theme_choice = "dark";
  const SettingsValues in = apply->dialog_values();
  const SettingsContext context = apply->dialog_context();
  EXPECT_EQ(context.update_skipped, "2.4.0");
  EXPECT_EQ(in.pc_name, "Study");
  EXPECT_TRUE(in.assistant_on);
  EXPECT_EQ(in.thinking_style, "drop");
  EXPECT_FALSE(in.responses_only);
  EXPECT_TRUE(in.show_path_in_title);
  EXPECT_EQ(in.theme, "dark");
  EXPECT_FALSE(in.stream_log);
  ASSERT_TRUE(context.on_preview_thinking);
  output.clear();
  context.on_preview_thinking("pulse");
  ASSERT_EQ(output.played().size(), 1u) << "the preview plays on the window's cues";
}

TEST_F(AppSettingsApplyTest, SavingWithoutChangesRewritesTheKeysAndTellsNothing) {
  apply->apply(unchanged());
  EXPECT_TRUE(window.said.empty()) << window.said.front();
  EXPECT_TRUE(window.notices.empty());
  EXPECT_TRUE(background.applied.empty());
  EXPECT_EQ(background.reloads, 0);
  // The filters are given to the view again and the title rebuilt; the theme is left alone.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"responses_only on", "show_thinking on", "title"}));
  const Json saved = *read_settings();
  for (const char* key : {"speak_responses", "selfdrive_chat_mode", "app_update_days", "pc_name",
                          "narrator_quiet_caret", "voice_key", "voice_mic_quiet_after", "show_path_in_title"}) {
    EXPECT_TRUE(saved.contains(key)) << key;
  }
}

TEST_F(AppSettingsApplyTest, EverythingChangedIsAppliedInOrderWithTheLogsTold) {
  SettingsValues c = unchanged();
  c.sound_enabled = false;
  c.speak_responses = false;
  c.responses_only = false;
  c.show_thinking = false;
  c.stream_log = true;
  c.focus_log = true;
  c.show_path_in_title = true;
  c.theme = "dark";
  c.update_days = 7;
  c.pc_name = "Study";
  c.drive_from_chat = false;
  c.reader_switches["entry_line"] = false;
  apply->apply(c);

  EXPECT_EQ(window.calls, (std::vector<std::string>{"responses_only off", "show_thinking off", "focus_reporter on",
                                                    "title", "theme dark"}));
  EXPECT_FALSE(speak);
  EXPECT_FALSE(responses_only);
  EXPECT_FALSE(cues->is_enabled());
  using Notice = std::pair<std::string, std::string>;
  ASSERT_EQ(window.notices.size(), 2u);
  EXPECT_EQ(window.notices[0], Notice("System", "Message stream logging is ON. Log file: " + *stream->path()));
  EXPECT_EQ(window.notices[1], Notice("System", "Focus logging is ON. Log file: " + *focus->path()));
  EXPECT_EQ(window.said, (std::vector<std::string>{
                             "Message stream logging is on. The log is in the logs folder under Vellora in your "
                             "local app data.",
                             "Focus logging is on. The log is in the logs folder under Vellora in your local app "
                             "data."}));
  EXPECT_TRUE(stream->enabled());
  EXPECT_TRUE(focus->enabled());
  const Json saved = *read_settings();
  EXPECT_EQ(saved["sound_cues"], false);
  EXPECT_EQ(saved["theme"], "dark");
  EXPECT_EQ(saved["app_update_days"], 7);
  EXPECT_EQ(saved["pc_name"], "Study");
  EXPECT_EQ(saved["selfdrive_from_chat"], false);
  EXPECT_EQ(saved["entry_line"], false);
  EXPECT_EQ(saved["stream_log"], true);
  EXPECT_EQ(apply->theme_choice, "dark");

  // And off again: only the short sentences, and the focus log stops reporting.
  window.said.clear();
  window.calls.clear();
  c.stream_log = false;
  c.focus_log = false;
  apply->apply(c);
  EXPECT_EQ(window.said, (std::vector<std::string>{"Message stream logging is off.", "Focus logging is off."}));
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"responses_only off", "show_thinking off", "focus_reporter off", "title"}));
}

TEST_F(AppSettingsApplyTest, ThemeChoicesOutsideTheThreeAreFollowWindows) {
  struct Case {
    std::string given, saved;
  } cases[] = {{"dark", "dark"}, {"light", "light"}, {"system", "system"}, {"Dark", "system"}, {"", "system"}};
  for (const auto& c : cases) {
    window.calls.clear();
    apply->set_theme_choice(c.given);
    EXPECT_EQ(load_setting("theme"), c.saved) << c.given;
    EXPECT_EQ(apply->theme_choice, c.saved) << c.given;
    EXPECT_EQ(window.calls, std::vector<std::string>{"theme " + c.saved}) << c.given;
  }
}

TEST_F(AppSettingsApplyTest, TheToggleKeysFlipSaveAndSay) {
  struct Case {
    std::function<void()> toggle;
    const char* key;
    std::vector<std::string> sentences;  // off, then on again
  } cases[] = {
      {[&] { apply->toggle_speak(); },
       "speak_responses",
       {"Speaking responses is off. Press control shift S to turn it back on.", "Speaking responses is on."}},
      {[&] { apply->toggle_responses_only(); },
       "responses_only",
       {"Showing the full conversation.", "Showing responses only."}},
      {[&] { apply->toggle_sound(); }, "sound_cues", {"Sound cues are off.", "Sound cues are on."}},
  };
  for (const auto& c : cases) {
    window.said.clear();
    c.toggle();
    EXPECT_EQ(load_setting(c.key), false) << c.key;
    c.toggle();
    EXPECT_EQ(load_setting(c.key), true) << c.key;
    EXPECT_EQ(window.said, c.sentences) << c.key;
  }
  EXPECT_TRUE(speak);
  EXPECT_TRUE(responses_only);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"responses_only off", "responses_only on"}));
}

TEST_F(AppSettingsApplyTest, TurningTheCuesOnPlaysTheReplyCueBeforeTheSentence) {
  cues->set_enabled(false);
  output.clear();
  apply->toggle_sound();
  ASSERT_EQ(window.said, std::vector<std::string>{"Sound cues are on."});
  EXPECT_EQ(window.cues_played_at_first_say, 1u);
  ASSERT_EQ(output.played().size(), 1u);
  EXPECT_NE(output.played()[0].find("vellora_cue_reply_"), std::string::npos) << output.played()[0];
}

TEST_F(AppSettingsApplyTest, BackgroundSwitchesAreToldInOneNoticeLauncherFirst) {
  save_setting("voice_input", true);
  SettingsValues c = unchanged();
  c.launcher_on = true;
  c.voice_input = false;
  apply->apply(c);
  ASSERT_EQ(background.applied.size(), 1u);
  EXPECT_EQ(background.applied[0], (Switches{true, false, false}));
  ASSERT_TRUE(window.run_posted_until([&] { return !window.notices.empty(); }));
  EXPECT_EQ(window.notices[0].first, "Vellora in the background");
#ifdef _WIN32
  const std::string launcher_on = "The Project Launcher is on and starts whenever you sign in.";
#else
  const std::string launcher_on = "The Project Launcher is on.";  // nothing starts it at sign-in here
#endif
  EXPECT_EQ(window.notices[0].second, launcher_on + " On your phone, it appears under Code as " + launcher_name() +
                                          ". Speaking into the Vellora window in front is off.");
  EXPECT_EQ(background.reloads, 0) << "a changed switch tells the background anyway";
}

TEST_F(AppSettingsApplyTest, AProblemFromTheBackgroundIsToldInsteadOfTheChange) {
  background.problem = "The background Vellora could not be started: no such program";
  EXPECT_TRUE(apply->set_background(false, true));
  ASSERT_TRUE(window.run_posted_until([&] { return !window.notices.empty(); }));
  EXPECT_EQ(window.notices[0].second, *background.problem);
  EXPECT_EQ(load_setting("background_voice"), true) << "the switch stays saved as chosen";
  EXPECT_FALSE(apply->set_background(false, true)) << "nothing changes the second time";
  EXPECT_EQ(background.applied.size(), 1u);
}

TEST_F(AppSettingsApplyTest, ChangedVoiceSettingsReloadARunningBackgroundOnlyWhileItListens) {
  const voice::VoiceKey other = voice::make("combination", {"ctrl", "alt"}, "F9");
  struct Case {
    const char* name;
    bool voice_input, assistant;
    std::function<void(SettingsValues&)> change;
    int reloads;
  } cases[] = {
      {"the key, with voice input on", true, false, [&](SettingsValues& c) { c.voice_key = other; }, 1},
      {"the key, with both off", false, false, [&](SettingsValues& c) { c.voice_key = other; }, 0},
      {"the rate, with the Voice Assistant on", false, true, [](SettingsValues& c) { c.assistant_rate = 4; }, 1},
      {"the model, with voice input on", true, false, [](SettingsValues& c) { c.voice_model = "small.en"; }, 1},
      {"nothing, with voice input on", true, false, [](SettingsValues&) {}, 0},
  };
  for (const auto& c : cases) {
    save_setting("voice_input", c.voice_input);
    save_setting("background_voice", c.assistant);
    for (const auto& [key, value] : voice::as_settings(voice::DEFAULT)) save_setting(key, value);
    save_setting("voice_assistant_rate", 0);
    save_setting("voice_model", "base.en");
    background.reloads = 0;
    SettingsValues chosen = unchanged();
    c.change(chosen);
    apply->apply(chosen);
    EXPECT_EQ(background.reloads, c.reloads) << c.name;
    EXPECT_TRUE(background.applied.empty()) << c.name;
  }
}

TEST_F(AppSettingsApplyTest, TheDefaultSeamSavesTheSwitchesAndBringsTheRunValueAndTheBackgroundIntoLine) {
  // The peer pipe of this test's own user, and a background program that cannot start.
  const auto user = platform::env_var("USERNAME");
  platform::set_env_var("USERNAME", "apply" + std::to_string(platform::current_process_id()));
  const std::string program_before = window_program();
  set_window_program(platform::path_string(base_ / "no-such-program"));
  std::atomic<bool> background_answers = false;
  std::atomic<int> asked = 0;
  // The background process is this one's own host when it answers (asked first, directly).
  peers::on_reconfigure([&] {
    ++asked;
    return background_answers.load();
  });
  const std::string not_started = "The background Vellora could not be started: ";
  const struct {
    const char* name;
    Switches before, wanted;
    bool answers, run_value;
    std::optional<std::string> problem;  // its beginning
  } cases[] = {
      {"both sign-in features on", {false, false, false}, {true, true, false}, true, true, std::nullopt},
      {"the launcher off, voice input on", {true, true, false}, {false, false, true}, true, false, std::nullopt},
      {"voice input on, no background", {false, false, false}, {false, false, true}, false, false, not_started},
      {"the launcher on, no background", {false, false, false}, {true, false, false}, false, true, not_started},
      {"everything off, no background", {true, true, true}, {false, false, false}, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    save_setting("project_launcher", c.before.launcher);
    save_setting("background_voice", c.before.assistant);
    save_setting("voice_input", c.before.voice_input);
    save_setting("voice_welcome_pending", false);
    background_answers = c.answers;
    asked = 0;
    std::optional<std::optional<std::string>> report;
    std::mutex mutex;
    background_switches().apply(c.wanted, [&](std::optional<std::string> problem) {
      std::lock_guard lock(mutex);
      report = problem;
    });
    EXPECT_EQ(saved_switches(), c.wanted) << c.name;
    EXPECT_EQ(load_setting("voice_welcome_pending"), c.wanted.assistant && !c.before.assistant)
        << "due only when the Voice Assistant came on";
    platform::workers::wait_all(std::chrono::seconds(10));
    std::lock_guard lock(mutex);
    ASSERT_TRUE(report.has_value()) << c.name;
    EXPECT_EQ(asked.load(), 1) << c.name << ": the running background is asked first, always";
    EXPECT_EQ(run_value_present(), c.run_value) << c.name;
    if (c.problem) {
      ASSERT_TRUE(report->has_value()) << c.name;
      EXPECT_EQ(report->value().rfind(*c.problem, 0), 0u) << c.name << ": " << report->value();
    } else {
      EXPECT_EQ(*report, std::nullopt) << c.name << ": " << report->value_or("");
    }
  }
  peers::on_reconfigure([] { return false; });
  set_window_program(program_before);
  platform::set_env_var("USERNAME", user);
}

namespace {

// Every value App settings saves, changed from `c`; the background switches stay.
SettingsValues all_changed(SettingsValues c) {
  c.sound_enabled = !c.sound_enabled;
  c.background_mode = c.background_mode == "silent" ? "normal" : "silent";
  c.speak_responses = !c.speak_responses;
  c.responses_only = !c.responses_only;
  c.show_thinking = !c.show_thinking;
  c.stream_log = !c.stream_log;
  c.focus_log = !c.focus_log;
  c.show_path_in_title = !c.show_path_in_title;
  c.theme = c.theme == "dark" ? "light" : "dark";
  c.update_days = c.update_days == 7 ? 30 : 7;
  c.cue_states["thinking"] = !c.cue_states["thinking"];
  c.thinking_style = c.thinking_style == "drop" ? "pulse" : "drop";
  c.drive_from_chat = !c.drive_from_chat;
  c.drive_mode = c.drive_mode == "unattended" ? "supervised" : "unattended";
  c.drive_voice = c.drive_voice ? std::nullopt : std::optional<std::string>("Microsoft Zira");
  c.drive_speed = c.drive_speed == 7 ? 3 : 7;
  c.drive_speak_waiting = !c.drive_speak_waiting;
  c.pc_name = c.pc_name == "Study" ? "Den" : "Study";
  c.voice_key = c.voice_key == voice::DEFAULT ? voice::make("combination", {"alt", "win"}, "F9") : voice::DEFAULT;
  c.mic_quiet_after = c.mic_quiet_after == 8 ? 3 : 8;
  c.mic_wait_for_speech = c.mic_wait_for_speech == 15 ? 5 : 15;
  c.voice_model = c.voice_model == "small.en" ? "base.en" : "small.en";
  c.assistant_voice = c.assistant_voice == "windows" ? "kokoro:af_heart" : "windows";
  c.assistant_rate = c.assistant_rate == 4 ? 0 : 4;
  c.assistant_fresh_after = c.assistant_fresh_after == 120 ? 30 : 120;
  for (auto& [key, on] : c.reader_switches) on = !on;
  return c;
}

// The keys of a save with their values, as an object.
Json stored(const SettingsValues& values) {
  Json out = Json::object();
  for (const auto& [key, value] : settings_changes(values)) out[key] = value;
  return out;
}

}  // namespace

TEST_F(AppSettingsApplyTest, ASaveIsSeenWholeOrNotAtAllByAnotherProcess) {
  // Two states that differ in every key App settings stores; another process reads the
  // file over and over while Save moves between them.
  const SettingsValues first = unchanged();
  const SettingsValues second = all_changed(first);
  Json states = Json::array({stored(first), stored(second)});
  std::size_t differing = 0;
  for (const auto& [key, value] : states[0].items()) {
    if (states[1].at(key) == value) {
      states[0].erase(key);
      states[1].erase(key);
    } else {
      ++differing;
    }
  }
  ASSERT_EQ(differing, 29u) << "every key a Save stores: " << states.dump();
  save_settings(settings_changes(first));
  const auto path = [&](const char* name) { return platform::path_string(base_ / name); };
  vellora::testing::spit(base_ / "states.json", states.dump());
  std::thread reader([&] {
    vellora::testing::run_program(
        vellora::testing::helper_path("store", "store_helper"),
        {"watch", platform::path_string(base_), path("states.json"), path("ready"), path("stop"), path("report")});
  });
  ASSERT_TRUE(vellora::testing::wait_until([&] { return std::filesystem::exists(base_ / "ready"); }));
  for (int round = 0; round < 20; ++round) apply->apply(round % 2 == 0 ? second : first);
  vellora::testing::spit(base_ / "stop", "");
  reader.join();
  const std::string report = vellora::testing::slurp(base_ / "report");
  long reads = 0, saw_first = 0, saw_second = 0, torn = -1;
  ASSERT_EQ(
      std::sscanf(report.c_str(), "reads %ld first %ld second %ld torn %ld", &reads, &saw_first, &saw_second, &torn), 4)
      << report;
  EXPECT_EQ(torn, 0) << report;
  EXPECT_GT(saw_first, 0) << report;
  EXPECT_GT(saw_second, 0) << "the reader saw a Save land: " << report;
  EXPECT_EQ(read_settings()->value("theme", ""), first.theme);
}

TEST_F(AppSettingsApplyTest, ASaveThatCannotBeWrittenChangesNothing) {
  // A folder where settings.json belongs: it can be neither read nor replaced.
  std::filesystem::create_directories(platform::to_path(settings_path()) / "in the way");
  const SettingsValues before = unchanged();
  SettingsValues c = all_changed(before);
  c.launcher_on = true;
  EXPECT_THROW(apply->apply(c), SettingsError);
  EXPECT_TRUE(window.calls.empty());
  EXPECT_TRUE(window.said.empty());
  EXPECT_TRUE(background.applied.empty());
  EXPECT_FALSE(stream->enabled());
  EXPECT_EQ(speak, before.speak_responses);
  EXPECT_EQ(apply->theme_choice, before.theme);
}

TEST_F(AppSettingsApplyTest, TogglesAndSwitchesThatCannotBeSavedSaySoAndKeepRunning) {
  std::filesystem::create_directories(platform::to_path(settings_path()) / "in the way");
  apply->toggle_speak();
  apply->toggle_responses_only();
  ASSERT_EQ(window.said.size(), 2u);
  const std::string why = " The setting could not be saved: ";
  EXPECT_EQ(window.said[0].rfind("Speaking responses is off. Press control shift S to turn it back on." + why, 0), 0u)
      << window.said[0];
  EXPECT_EQ(window.said[1].rfind("Showing the full conversation." + why, 0), 0u) << window.said[1];
  for (const std::string& said : window.said) EXPECT_NE(said.find(settings_path()), std::string::npos) << said;
  EXPECT_FALSE(speak) << "the switch holds for this window";
  EXPECT_FALSE(responses_only);
  // The Tools menu's switches, through the program's own seam.
  AppSettingsApply tools(window, DisplaySwitches{speak, responses_only, show_thinking}, *cues, *stream, *focus,
                         background_switches());
  EXPECT_FALSE(tools.set_background(true, false));
  EXPECT_FALSE(tools.set_background(false, true));
  ASSERT_EQ(window.notices.size(), 2u);
  for (const auto& [label, text] : window.notices) {
    EXPECT_EQ(label, BACKGROUND_LABEL);
    EXPECT_EQ(text.rfind("The setting could not be saved: could not ", 0), 0u) << text;
    EXPECT_NE(text.find(settings_path()), std::string::npos) << text;
  }
}
