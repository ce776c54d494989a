// The voice listener over real parts (window_logic/listener_rig.h) and the real voice
// service. The host stands in for the background process: its windows take words or not,
// and the test's thread is its GUI thread.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/files.h"
#include "platform/posix/simulated_raw_keys.h"
#include "processes/background_start.h"
#include "store/setting.h"
#include "store/store_fixture.h"
#include "voice/trigger.h"
#include "window_logic/background/voice_listener.h"
#include "window_logic/background/voice_offer.h"
#include "window_logic/background/voice_turns.h"
#include "window_logic/gui_queue.h"
#include "window_logic/listener_rig.h"

using namespace vellora;
using namespace std::chrono_literals;
namespace sim = vellora::platform::simulated;

namespace {

constexpr int OWN_PID = 4000;

struct Host : ListenerHost {
  test::Events& events;
  test::GuiQueue gui;
  bool assistant_builds = true;
  bool take = true;
  VoiceTurns* turns = nullptr;
  std::vector<int> pids;
  explicit Host(test::Events& e) : events(e) {}
  bool build_assistant() override {
    events.note("build assistant");
    return assistant_builds;
  }
  VoiceTurns* assistant_turns() override { return turns; }
  bool take_spoken(std::int64_t hwnd, const std::string& text) override {
    events.note("take " + std::to_string(hwnd) + " " + text);
    return take;
  }
  void notify(const std::string& title, const std::string& text) override {
    events.note("notify " + title + ": " + text);
  }
  void post(std::function<void()> work) override { gui.poster()(std::move(work)); }
  std::vector<int> program_pids() override { return pids; }
};

struct TurnsWindow : VoiceTurnsWindow {
  test::Events& events;
  explicit TurnsWindow(test::Events& e) : events(e) {}
  bool busy() const override { return false; }
  void interrupt() override {}
  void send_spoken(const std::string& words, bool) override { events.note("assistant sends " + words); }
  void new_conversation() override {}
  void discard_queued() override {}
  bool stop_by_voice() override { return false; }
  void play_full(const std::string& cue) override { events.note("cue " + cue); }
  void trust_commands() override {}
  int fresh_after_minutes() const override { return 0; }
  std::string voice_key_press() const override { return "double tap Control"; }
  void log(const std::string&) override {}
};

class ListenerTest : public vellora::testing::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    rig.prepare(base_);
  }
  void TearDown() override {
    listener.reset();
    sim::refuse_raw_keys(0);
    WorkingFolderTest::TearDown();
  }

  void start(bool assistant = false) {
    listener = std::make_unique<VoiceListener>(host, rig.parts(OWN_PID));
    listener->apply(true, assistant);
  }
  void put_model() { rig.put_model(); }
  void set_front(std::optional<FrontWindow> window) { rig.set_front(window); }
  void double_tap() { ASSERT_TRUE(test::ListenerRig::double_tap()); }
  static std::string said() { return test::ListenerRig::said(); }
  bool wait_said(const std::string& line) {
    return host.gui.run_until([&] { return said().find(line) != std::string::npos; });
  }
  // Runs the GUI thread's work for a moment: the transcription that delivered the last
  // words lets go of the service just after.
  void settle() {
    host.gui.run_until(
        [start = std::chrono::steady_clock::now()] { return std::chrono::steady_clock::now() - start > 100ms; });
  }
  std::string voice_log() {
    std::ifstream in(work() / "logs" / "voice.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool wait_event(const std::string& event) {
    return host.gui.run_until([&] { return events.has(event); });
  }

  test::ListenerRig rig;
  test::Events& events = rig.events;
  Host host{events};
  std::unique_ptr<VoiceListener> listener;
};

}  // namespace

TEST_F(ListenerTest, WordsSpokenWithAWindowInFrontReachThatWindowEvenWhenAnotherIsInFrontByThen) {
  put_model();
  set_front(FrontWindow{OWN_PID, 77});
  start();
  ASSERT_TRUE(listener->running());
  // The model loads as the service starts; a press before it is ready waits for it.
  double_tap();
  ASSERT_TRUE(wait_event("cue voice_start"));
  set_front(FrontWindow{OWN_PID, 99});
  ASSERT_TRUE(wait_event("take 77 hello")) << ::testing::PrintToString(events.all()) << voice_log();
  const auto seen = events.all();
  EXPECT_EQ(seen, (std::vector<std::string>{"cue voice_start", "cue voice_stop", "take 77 hello"}));
  EXPECT_EQ(said(), "") << "a window that took the words answers them itself";
}

TEST_F(ListenerTest, WhereTheWordsGoAndWhatTheUserHearsWhenTheyCannot) {
  const struct {
    const char* what;
    std::optional<FrontWindow> front;
    std::vector<int> pids;
    bool take;
    Offered offered;
    std::int64_t alive;
    std::vector<std::string> events;
    std::string said;
  } cases[] = {
      {"another application in front",
       FrontWindow{555, 12},
       {},
       true,
       Offered::taken,
       0,
       {"cue voice_none"},
       {NO_DESTINATION}},
      {"nothing in front", std::nullopt, {}, true, Offered::taken, 0, {"cue voice_none"}, {NO_DESTINATION}},
      {"a window of another program process takes them",
       FrontWindow{4100, 31},
       {4100},
       true,
       Offered::taken,
       31,
       {"cue voice_start", "cue voice_stop", "offer 31 in 4100 hello"},
       ""},
      {"a window of another process with a dialog in front",
       FrontWindow{4100, 31},
       {4100},
       true,
       Offered::not_taken,
       31,
       {"cue voice_start", "cue voice_stop", "offer 31 in 4100 hello", "cue voice_none"},
       {DIALOG_IN_FRONT}},
      {"a window of another process that has gone",
       FrontWindow{4100, 31},
       {4100},
       true,
       Offered::not_taken,
       0,
       {"cue voice_start", "cue voice_stop", "offer 31 in 4100 hello", "cue voice_none"},
       {WINDOW_GONE}},
      {"a window of another process that does not answer",
       FrontWindow{4100, 31},
       {4100},
       true,
       Offered::no_answer,
       31,
       {"cue voice_start", "cue voice_stop", "offer 31 in 4100 hello"},
       {NO_ANSWER}},
      {"a dialog of this process's window",
       FrontWindow{OWN_PID, 78},
       {},
       false,
       Offered::taken,
       78,
       {"cue voice_start", "cue voice_stop", "take 78 hello", "cue voice_none"},
       {DIALOG_IN_FRONT}},
      {"this process's window, gone by the time the words are in",
       FrontWindow{OWN_PID, 78},
       {},
       false,
       Offered::taken,
       0,
       {"cue voice_start", "cue voice_stop", "take 78 hello", "cue voice_none"},
       {WINDOW_GONE}},
  };
  put_model();
  start();
  for (const auto& c : cases) {
    events.clear();
    sim::clear_speech_calls();
    set_front(c.front);
    host.pids = c.pids;
    host.take = c.take;
    rig.offered = c.offered;
    rig.alive_window = c.alive;
    double_tap();
    if (!c.said.empty()) {
      ASSERT_TRUE(wait_said(c.said)) << c.what;
    } else {
      ASSERT_TRUE(wait_event(c.events.back())) << c.what;
    }
    settle();  // nothing more follows
    EXPECT_EQ(events.all(), c.events) << c.what;
    EXPECT_EQ(said(), c.said) << c.what;
  }
}

TEST_F(ListenerTest, TheFirstPressOffersTheDownloadAndOnlyASecondWithinHalfAMinuteStartsIt) {
  rig.download_open = false;
  set_front(FrontWindow{OWN_PID, 77});
  start();
  const std::string offer = download_offer(voice::DEFAULT, 140);
  double_tap();
  ASSERT_TRUE(wait_said(offer));
  EXPECT_EQ(events.all(), std::vector<std::string>{"cue voice_none"}) << "a first press never records or downloads";
  rig.clock.advance(40s);
  double_tap();
  ASSERT_TRUE(host.gui.run_until([&] { return said() == offer + " " + offer; }))
      << "40 seconds on, the offer is made again: " << said();
  EXPECT_FALSE(voice::files_present(platform::path_string(rig.model_folder), rig.files));
  rig.clock.advance(20s);
  double_tap();
  ASSERT_TRUE(wait_said("Downloading the speech recognition model. This happens once and can take a minute."));
  // A press while it downloads records nothing.
  double_tap();
  ASSERT_TRUE(wait_said(STILL_DOWNLOADING));
  rig.open_download();
  ASSERT_TRUE(wait_said(voice_ready(voice::DEFAULT)));
  EXPECT_FALSE(events.has("cue voice_start"));
  // From now on a press records.
  double_tap();
  ASSERT_TRUE(wait_event("take 77 hello"));
}

TEST_F(ListenerTest, ProblemsAreSpokenLoggedAndShownAsVoiceNotices) {
  // A keyboard that cannot be watched.
  sim::refuse_raw_keys(5);
  start();
  EXPECT_FALSE(listener->running());
  const std::string watch = voice::watch_failed_message(5);
  ASSERT_TRUE(wait_said(watch));
  EXPECT_TRUE(events.has("notify Vellora voice: " + watch));
  // The next apply tries again.
  sim::refuse_raw_keys(0);
  listener->apply(true, false);
  ASSERT_TRUE(listener->running());

  // A microphone that will not open.
  put_model();
  listener->stop();
  listener->apply(true, false);
  set_front(FrontWindow{OWN_PID, 77});
  rig.mic_refused = true;
  double_tap();
  const std::string mic = "Could not open the microphone: the device is in use";
  ASSERT_TRUE(wait_event("notify Vellora voice: " + mic));
  ASSERT_TRUE(wait_said(mic));
  rig.mic_refused = false;
  double_tap();
  ASSERT_TRUE(wait_event("take 77 hello")) << "the next press works";
}

TEST_F(ListenerTest, TheVoiceAssistantAnswersWhenNoProgramWindowIsInFrontOrVoiceInputIsOff) {
  put_model();
  save(VOICE_WELCOME_PENDING, true);
  TurnsWindow window{events};
  VoiceTurns turns(window, nullptr);
  host.turns = &turns;
  set_front(FrontWindow{555, 12});
  start(true);
  ASSERT_TRUE(events.has("build assistant"));
  // The first start after switching it on says it is ready, once.
  ASSERT_TRUE(wait_said(assistant_ready(voice::DEFAULT)));
  EXPECT_FALSE(read(VOICE_WELCOME_PENDING));
  events.clear();
  double_tap();
  ASSERT_TRUE(wait_event("assistant sends hello"));
  settle();
  EXPECT_EQ(events.all(),
            (std::vector<std::string>{"cue voice_start_assistant", "cue voice_stop", "assistant sends hello"}));
  // Voice input off: a program window in front still leaves the words to the Assistant.
  events.clear();
  rig.voice_input = false;
  set_front(FrontWindow{OWN_PID, 77});
  double_tap();
  ASSERT_TRUE(wait_event("assistant sends hello"));
  settle();
  EXPECT_FALSE(events.has("take 77 hello"));

  // A later start says nothing of its own.
  sim::clear_speech_calls();
  listener->stop();
  listener->apply(true, true);
  rig.voice_input = true;
  events.clear();
  double_tap();
  ASSERT_TRUE(wait_event("take 77 hello"));
  EXPECT_EQ(said(), "");
}

TEST_F(ListenerTest, NoAssistantWindowMeansNoVoice) {
  host.assistant_builds = false;
  start(true);
  EXPECT_TRUE(events.has("build assistant"));
  EXPECT_FALSE(listener->running());
  EXPECT_EQ(listener->speaker(), nullptr);
}
