// The background host's decisions over a surface that records them: what it builds and
// closes for the switches and the other windows, when it ends, and how its peers' requests
// are answered once it is ending.
#include <gtest/gtest.h>

#include <stdexcept>

#include "store/setting.h"
#include "store/store_fixture.h"
#include "voice/voice_choices.h"
#include "window_logic/background/background_host.h"

using namespace vellora;

namespace {

struct IdleKey : voice::KeyWatch {
  void start() override {}
  void stop() override {}
};

// The settings' configuration and the real listener over parts that stay quiet: a key
// nobody presses, no model, no voice.
ListenerParts quiet_listener_parts() {
  ListenerParts parts = real_listener_parts();
  parts.service = [](const VoiceConfig&) {
    voice::VoiceParts service;
    service.key = [](std::function<void()>) -> std::unique_ptr<voice::KeyWatch> { return std::make_unique<IdleKey>(); };
    service.model_present = [] { return false; };
    service.play = [](const std::string&) {};
    return service;
  };
  parts.speaker = [] {
    voice::SpeakerParts speaker;
    speaker.windows = [](std::optional<std::string>, std::optional<int>) {
      return std::unique_ptr<speech::SpeechChannel>();
    };
    return speaker;
  };
  parts.play_full = [](const std::string&) {};
  parts.front = [] { return std::optional<FrontWindow>(); };
  return parts;
}

struct RecordingSurface : BackgroundSurface {
  bool tray = false, launcher = false, assistant = false, shown = false, loop_ended = false, watching = false;
  std::string launcher_folder, assistant_folder;
  int launchers_built = 0, rearms = 0;
  std::vector<int> others;
  std::vector<std::pair<std::string, std::string>> notices;
  std::vector<std::function<void()>> posted;

  bool has_tray() const override { return tray; }
  void make_tray() override { tray = true; }
  void remove_tray() override { tray = false; }
  bool has_launcher() const override { return launcher; }
  void build_launcher(const std::string& folder) override {
    launcher = true;
    launcher_folder = folder;
    ++launchers_built;
  }
  void close_launcher() override { launcher = false; }
  bool has_assistant() const override { return assistant; }
  bool assistant_shown() const override { return assistant && shown; }
  void build_assistant(const std::string& folder) override {
    assistant = true;
    assistant_folder = folder;
  }
  void show_assistant_window() override { shown = true; }
  void close_assistant() override { assistant = shown = false; }
  VoiceTurns* assistant_turns() override { return nullptr; }
  bool take_spoken(std::int64_t, const std::string&) override { return false; }
  void notify(const std::string& title, const std::string& text) override { notices.emplace_back(title, text); }
  void start_watch() override { watching = true; }
  void rearm_watch() override { ++rearms; }
  void stop_watch() override { watching = false; }
  std::vector<int> other_windows() override { return others; }
  void end_main_loop() override { loop_ended = true; }
  void post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  void run_posted() {
    auto work = std::move(posted);
    posted.clear();
    for (auto& w : work) w();
  }
};

class BackgroundHostTest : public vellora::testing::WorkingFolderTest {
 protected:
  bool launcher = false, assistant = false, voice_input = true;
  std::string root = "/projects/a";
  bool folder_fails = false;
  RecordingSurface surface;
  BackgroundHost host{surface,
                      BackgroundSources{[this] { return launcher; }, [this] { return assistant; },
                                        [this] { return voice_input; }, [this] { return root; },
                                        [this]() -> std::string {
                                          if (folder_fails) throw std::runtime_error("access denied");
                                          return "/docs/Vellora Assistant";
                                        }},
                      quiet_listener_parts()};
};

}  // namespace

TEST_F(BackgroundHostTest, WhatItStartsWithAndWhetherItRunsAtAll) {
  const struct {
    const char* name;
    bool launcher, assistant, voice_input;
    std::vector<int> others;
    bool show_assistant;
    bool runs, tray, launcher_window, assistant_window;
  } cases[] = {
      {"voice input with no program window", false, false, true, {}, false, false, false, false, false},
      {"voice input for another program window", false, false, true, {42}, false, true, true, false, false},
      {"voice input off, another program window", false, false, false, {42}, false, false, false, false, false},
      {"the Project Launcher", true, false, false, {}, false, true, true, true, false},
      {"the Voice Assistant, its window built hidden for the listener",
       false,
       true,
       false,
       {},
       false,
       true,
       true,
       false,
       true},
      {"--assistant with every switch off", false, false, false, {}, true, true, true, false, true},
  };
  for (const auto& c : cases) {
    RecordingSurface fresh;
    fresh.others = c.others;
    launcher = c.launcher;
    assistant = c.assistant;
    voice_input = c.voice_input;
    BackgroundHost one{
        fresh,
        BackgroundSources{[this] { return launcher; }, [this] { return assistant; }, [this] { return voice_input; },
                          [this] { return root; }, [] { return std::string("/docs/Vellora Assistant"); }},
        quiet_listener_parts()};
    EXPECT_EQ(one.start(c.show_assistant), c.runs) << c.name;
    EXPECT_EQ(one.exiting(), !c.runs) << c.name;
    EXPECT_EQ(fresh.loop_ended, !c.runs) << c.name;
    EXPECT_EQ(fresh.watching, c.runs) << c.name;
    EXPECT_EQ(fresh.tray, c.tray) << c.name;
    EXPECT_EQ(fresh.launcher, c.launcher_window) << c.name;
    EXPECT_EQ(fresh.assistant, c.assistant_window) << c.name;
    EXPECT_EQ(fresh.launcher_folder, c.launcher_window ? root : "") << c.name;
    EXPECT_EQ(fresh.assistant_folder, c.assistant_window ? "/docs/Vellora Assistant" : "") << c.name;
  }
}

TEST_F(BackgroundHostTest, TheLastProgramWindowGoingEndsAVoiceInputOnlyBackground) {
  surface.others = {42};
  ASSERT_TRUE(host.start(false));
  EXPECT_TRUE(host.tray_windows().empty()) << "the icon's menu holds only the separator and Exit";
  EXPECT_TRUE(host.still_wanted());
  surface.others = {};
  host.apply();  // the watch saw the window go
  EXPECT_TRUE(host.exiting());
  EXPECT_FALSE(surface.tray) << "the icon is removed";
  EXPECT_FALSE(surface.watching);
  EXPECT_TRUE(surface.loop_ended);
}

TEST_F(BackgroundHostTest, TheAssistantOnScreenKeepsItRunningAndHidingItEndsIt) {
  ASSERT_TRUE(host.start(true));
  EXPECT_TRUE(host.serving_voice_input()) << "speaking into the Assistant is speaking into a program window";
  EXPECT_EQ(host.tray_windows(), (std::vector<std::pair<std::string, bool>>{{"Vellora Assistant", true}}));
  surface.shown = false;  // the user closed it: it hides, then asks
  EXPECT_FALSE(host.still_wanted());
  host.exit();
  EXPECT_FALSE(surface.assistant) << "exit closes the Assistant for good";
  host.exit();  // once only
  EXPECT_TRUE(surface.loop_ended);
}

TEST_F(BackgroundHostTest, SwitchingTheVoiceAssistantOffClosesAHiddenAssistantOnly) {
  assistant = true;
  ASSERT_TRUE(host.start(true));
  assistant = false;
  host.apply();
  EXPECT_TRUE(surface.assistant) << "on screen, it stays";
  surface.shown = false;
  launcher = true;  // something else still wants the process
  host.apply();
  EXPECT_FALSE(surface.assistant) << "a hidden Assistant is closed for good once the switch is off";
  EXPECT_FALSE(host.exiting());
}

TEST_F(BackgroundHostTest, TheLauncherIsBuiltOnTheFolderSetWhenItComesOn) {
  launcher = true;
  ASSERT_TRUE(host.start(false));
  EXPECT_EQ(host.tray_windows(), (std::vector<std::pair<std::string, bool>>{{"Vellora Project Launcher", false}}));
  launcher = false;
  assistant = true;
  host.apply();
  EXPECT_FALSE(surface.launcher);
  root = "/projects/b";
  launcher = true;
  host.apply();
  EXPECT_TRUE(surface.launcher);
  EXPECT_EQ(surface.launcher_folder, "/projects/b");
  EXPECT_EQ(surface.launchers_built, 2);
  host.apply();
  EXPECT_EQ(surface.launchers_built, 2) << "a window that exists is kept";
  EXPECT_GE(surface.rearms, 3) << "every apply looks again for windows";
}

TEST_F(BackgroundHostTest, AnAssistantFolderThatCannotBeMadeIsToldAndLeavesNoWindow) {
  folder_fails = true;
  launcher = true;
  ASSERT_TRUE(host.start(false));
  EXPECT_FALSE(host.show_assistant());
  EXPECT_FALSE(surface.assistant);
  ASSERT_EQ(surface.notices.size(), 1u);
  EXPECT_EQ(surface.notices[0].first, "Vellora Assistant");
  EXPECT_EQ(surface.notices[0].second, "The Assistant's folder could not be created: access denied");
}

TEST_F(BackgroundHostTest, PeerRequestsPostTheirWorkAndAreRefusedOnceExiting) {
  launcher = true;
  ASSERT_TRUE(host.start(false));
  EXPECT_TRUE(host.asked_for_assistant());
  EXPECT_FALSE(surface.assistant) << "answered before the window is built";
  surface.run_posted();
  EXPECT_TRUE(surface.assistant && surface.shown);
  launcher = false;
  EXPECT_TRUE(host.asked_to_reconfigure());
  surface.run_posted();
  EXPECT_FALSE(surface.launcher);
  host.exit();
  EXPECT_FALSE(host.asked_to_reconfigure());
  EXPECT_FALSE(host.asked_for_assistant());
  EXPECT_TRUE(surface.posted.empty());
  EXPECT_FALSE(host.show_assistant());
}

TEST_F(BackgroundHostTest, TheListenerRunsWhileVoiceIsWantedAndRestartsOnlyForAChangedConfiguration) {
  launcher = true;
  voice_input = false;
  ASSERT_TRUE(host.start(false));
  EXPECT_FALSE(host.listener().running()) << "the Project Launcher alone wants no voice";
  voice_input = true;
  surface.others = {42};
  host.apply();
  ASSERT_TRUE(host.listener().running());
  const auto speaker = host.listener().speaker();
  ASSERT_NE(speaker, nullptr);
  host.apply();
  EXPECT_EQ(host.listener().speaker(), speaker) << "the same settings keep the running service";
  save(voice::MIC_QUIET_AFTER, 8);
  host.apply();
  ASSERT_TRUE(host.listener().running());
  EXPECT_NE(host.listener().speaker(), speaker) << "a changed quiet spell restarts it";
  surface.others = {};
  host.apply();
  EXPECT_FALSE(host.listener().running()) << "no program window, no voice input";
  EXPECT_EQ(host.listener().speaker(), nullptr);
  assistant = true;
  host.apply();
  EXPECT_TRUE(host.listener().running()) << "the Voice Assistant wants voice by itself";
  EXPECT_TRUE(surface.assistant) << "and the listener has the host build its window";
  host.exit();
  EXPECT_FALSE(host.listener().running());
  EXPECT_FALSE(surface.assistant);
}
