// The voice listener over real parts: the real key watcher on the simulated keyboard, the
// real recorder over an input whose audio thread (a real thread) hands over a tone and then
// quiet, the real whisper.cpp on a model the test writes, the real voice service and the
// real speaker on the simulated Windows voice. The host stands in for the background
// process: its windows take words or not, and the test's thread is its GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/posix/simulated_raw_keys.h"
#include "platform/posix/simulated_speech.h"
#include "processes/background_start.h"
#include "store/setting.h"
#include "store/store_fixture.h"
#include "text/digest.h"
#include "voice/audio_recorder.h"
#include "voice/model_loading.h"
#include "voice/tiny_whisper_model.h"
#include "voice/trigger.h"
#include "voice/voice_choices.h"
#include "window_logic/gui_queue.h"
#include "window_logic/voice_listener.h"
#include "window_logic/voice_offer.h"
#include "window_logic/voice_turns.h"

using namespace vellora;
using namespace std::chrono_literals;
namespace sim = vellora::platform::simulated;
namespace fs = std::filesystem;

namespace {

constexpr unsigned CONTROL = 17;
constexpr int OWN_PID = 4000;

// What happened, in order, from whichever thread.
struct Events {
  std::mutex mutex;
  std::vector<std::string> seen;
  void note(const std::string& event) {
    std::lock_guard lock(mutex);
    seen.push_back(event);
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return seen;
  }
  bool has(const std::string& event) {
    const auto now = all();
    return std::find(now.begin(), now.end(), event) != now.end();
  }
};

// Half a second of quiet (the room, and the cue), a tone of 1.5 seconds, then quiet for
// as long as the microphone is open.
class ToneInput final : public platform::AudioInput {
 public:
  explicit ToneInput(platform::AudioSink& sink)
      : thread_([this, &sink] {
          std::vector<float> block(400);
          for (std::size_t at = 0; !closing_; at += block.size()) {
            for (std::size_t i = 0; i < block.size(); ++i)
              block[i] = at >= 8000 && at < 32000 ? static_cast<float>(0.2 * std::sin(0.17 * double(at + i))) : 0.0f;
            sink.on_block(block);
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  ~ToneInput() override {
    closing_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

struct Host : ListenerHost {
  Events& events;
  test::GuiQueue gui;
  bool assistant_builds = true;
  bool take = true;
  VoiceTurns* turns = nullptr;
  std::vector<int> pids;
  explicit Host(Events& e) : events(e) {}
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
  Events& events;
  explicit TurnsWindow(Events& e) : events(e) {}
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
    sim::arrange_speech({});
    sim::clear_speech_calls();
    // The Windows voice, so the speaker never reaches for the natural one.
    save(voice::ASSISTANT_VOICE, "windows");
    save(voice::MIC_QUIET_AFTER, 2);
    model_folder = base_ / "model";
    fs::create_directories(model_folder);
    // The model file as it would arrive, pinned by its own size and digest.
    const fs::path made = model_folder / "made.bin";
    voice::testing::write_tiny_whisper_model(made);
    std::ifstream in(made, std::ios::binary);
    body = std::string(std::istreambuf_iterator<char>(in), {});
    digest = sha256_hex(body);
    fs::remove(made);
    files = {{"model.bin", "https://127.0.0.1:1/unused", body.size(), digest}};
  }
  void TearDown() override {
    listener.reset();
    sim::refuse_raw_keys(0);
    WorkingFolderTest::TearDown();
  }

  void put_model() {
    std::ofstream out(model_folder / "model.bin", std::ios::binary | std::ios::trunc);
    out << body;
  }

  ListenerParts parts() {
    ListenerParts p = real_listener_parts();
    p.service = [this](const VoiceConfig& config) {
      voice::VoiceParts s;
      s.key = [this, config](std::function<void()> on_key) -> std::unique_ptr<voice::KeyWatch> {
        return std::make_unique<voice::Trigger>(std::move(on_key), config.key, clock);
      };
      s.recorder = std::make_unique<voice::AudioRecorder>([this](int, platform::AudioSink& sink) {
        if (mic_refused) throw platform::AudioInputError("the device is in use");
        return std::unique_ptr<platform::AudioInput>(std::make_unique<ToneInput>(sink));
      });
      const std::string folder = platform::path_string(model_folder);
      s.model_present = [this, folder] { return voice::files_present(folder, files); };
      s.load = [this, folder](std::function<void(const std::string&)>) {
        // The download the user agreed to: the file arrives, then loads.
        if (!voice::files_present(folder, files)) {
          std::unique_lock lock(download_mutex);
          download_gate.wait(lock, [this] { return download_open; });
          put_model();
        }
        auto [recognizer, warm_up] = voice::load_model(folder, files, voice::HOTWORDS);
        return std::make_pair(std::unique_ptr<voice::Recognizer>(std::move(recognizer)), warm_up);
      };
      s.play = [this](const std::string& cue) { events.note("cue " + cue); };
      return s;
    };
    p.speaker = [] {
      voice::SpeakerParts speaker = voice::real_speaker_parts();
      speaker.natural = nullptr;
      return speaker;
    };
    p.play_full = [this](const std::string& cue) { events.note("cue " + cue); };
    p.voice_input = [this] { return voice_input; };
    p.front = [this] {
      std::lock_guard lock(front_mutex);
      return front;
    };
    p.window_exists = [this](std::int64_t hwnd) { return hwnd == alive_window; };
    p.own_pid = OWN_PID;
    p.clock = &clock;
    p.offer = [this](const FrontWindow& window, const std::string& text) {
      events.note("offer " + std::to_string(window.hwnd) + " in " + std::to_string(window.pid) + " " + text);
      return offered;
    };
    return p;
  }

  void start(bool assistant = false) {
    listener = std::make_unique<VoiceListener>(host, parts());
    host.gui.run_until([] { return true; });
    listener->apply(true, assistant);
  }

  void set_front(std::optional<FrontWindow> window) {
    std::lock_guard lock(front_mutex);
    front = window;
  }

  // Two taps of Control, as a person makes them.
  void double_tap() {
    for (int i = 0; i < 2; ++i) {
      sim::raw_key(CONTROL, true);
      sim::raw_key(CONTROL, false);
    }
    ASSERT_TRUE(sim::raw_keys_handled());
  }

  // What the speaker said through the Windows voice, sentence after sentence.
  static std::string said() {
    std::string text;
    for (const std::string& call : sim::speech_calls()) {
      if (!call.starts_with("voice speak")) continue;
      text += (text.empty() ? "" : " ") + call.substr(call.find(": ") + 2);
    }
    return text;
  }
  bool wait_said(const std::string& line) {
    return host.gui.run_until([&] { return said().find(line) != std::string::npos; });
  }
  // Runs the GUI thread's work for a moment: the transcription that delivered the last
  // words lets go of the service just after.
  void settle() {
    host.gui.run_until([start = std::chrono::steady_clock::now()] {
      return std::chrono::steady_clock::now() - start > 100ms;
    });
  }
  std::string voice_log() {
    std::ifstream in(work() / "logs" / "voice.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool wait_event(const std::string& event) {
    return host.gui.run_until([&] { return events.has(event); });
  }

  Events events;
  Host host{events};
  platform::ManualClock clock;
  fs::path model_folder;
  std::string body, digest;
  std::vector<voice::ModelFile> files;
  std::mutex front_mutex;
  std::optional<FrontWindow> front;
  std::int64_t alive_window = 0;
  bool voice_input = true;
  bool mic_refused = false;
  Offered offered = Offered::taken;
  std::mutex download_mutex;
  std::condition_variable download_gate;
  bool download_open = true;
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
      {"another application in front", FrontWindow{555, 12}, {}, true, Offered::taken, 0, {"cue voice_none"},
       {NO_DESTINATION}},
      {"nothing in front", std::nullopt, {}, true, Offered::taken, 0, {"cue voice_none"}, {NO_DESTINATION}},
      {"a window of another program process takes them", FrontWindow{4100, 31}, {4100}, true, Offered::taken, 31,
       {"cue voice_start", "cue voice_stop", "offer 31 in 4100 hello"}, ""},
      {"a window of another process with a dialog in front", FrontWindow{4100, 31}, {4100}, true, Offered::not_taken,
       31, {"cue voice_start", "cue voice_stop", "offer 31 in 4100 hello", "cue voice_none"}, {DIALOG_IN_FRONT}},
      {"a window of another process that has gone", FrontWindow{4100, 31}, {4100}, true, Offered::not_taken, 0,
       {"cue voice_start", "cue voice_stop", "offer 31 in 4100 hello", "cue voice_none"}, {WINDOW_GONE}},
      {"a window of another process that does not answer", FrontWindow{4100, 31}, {4100}, true, Offered::no_answer,
       31, {"cue voice_start", "cue voice_stop", "offer 31 in 4100 hello"}, {NO_ANSWER}},
      {"a dialog of this process's window", FrontWindow{OWN_PID, 78}, {}, false, Offered::taken, 78,
       {"cue voice_start", "cue voice_stop", "take 78 hello", "cue voice_none"}, {DIALOG_IN_FRONT}},
      {"this process's window, gone by the time the words are in", FrontWindow{OWN_PID, 78}, {}, false,
       Offered::taken, 0, {"cue voice_start", "cue voice_stop", "take 78 hello", "cue voice_none"}, {WINDOW_GONE}},
  };
  put_model();
  start();
  for (const auto& c : cases) {
    events.seen.clear();
    sim::clear_speech_calls();
    set_front(c.front);
    host.pids = c.pids;
    host.take = c.take;
    offered = c.offered;
    alive_window = c.alive;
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
  download_open = false;
  set_front(FrontWindow{OWN_PID, 77});
  start();
  const std::string offer = download_offer(voice::DEFAULT, 140);
  double_tap();
  ASSERT_TRUE(wait_said(offer));
  EXPECT_EQ(events.all(), std::vector<std::string>{"cue voice_none"}) << "a first press never records or downloads";
  clock.advance(40s);
  double_tap();
  ASSERT_TRUE(host.gui.run_until([&] { return said() == offer + " " + offer; }))
      << "40 seconds on, the offer is made again: " << said();
  EXPECT_FALSE(voice::files_present(platform::path_string(model_folder), files));
  clock.advance(20s);
  double_tap();
  ASSERT_TRUE(wait_said("Downloading the speech recognition model. This happens once and can take a minute."));
  // A press while it downloads records nothing.
  double_tap();
  ASSERT_TRUE(wait_said(STILL_DOWNLOADING));
  {
    std::lock_guard lock(download_mutex);
    download_open = true;
  }
  download_gate.notify_all();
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
  mic_refused = true;
  double_tap();
  const std::string mic = "Could not open the microphone: the device is in use";
  ASSERT_TRUE(wait_event("notify Vellora voice: " + mic));
  ASSERT_TRUE(wait_said(mic));
  mic_refused = false;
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
  events.seen.clear();
  double_tap();
  ASSERT_TRUE(wait_event("assistant sends hello"));
  settle();
  EXPECT_EQ(events.all(), (std::vector<std::string>{"cue voice_start_assistant", "cue voice_stop",
                                                    "assistant sends hello"}));
  // Voice input off: a program window in front still leaves the words to the Assistant.
  events.seen.clear();
  voice_input = false;
  set_front(FrontWindow{OWN_PID, 77});
  double_tap();
  ASSERT_TRUE(wait_event("assistant sends hello"));
  settle();
  EXPECT_FALSE(events.has("take 77 hello"));

  // A later start says nothing of its own.
  sim::clear_speech_calls();
  listener->stop();
  listener->apply(true, true);
  voice_input = true;
  events.seen.clear();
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
