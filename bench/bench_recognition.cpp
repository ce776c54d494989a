// Speech recognition. Recognition: the recogniser's time per second of audio on its four
// threads, with a model the bench writes (tests/voice/tiny_whisper_model.h) and five
// seconds of audio, as a ratio to whisper.cpp's own command-line program on the same model
// and audio with the same decoding options (the "ratio" counter, from the program's own
// timings less its load; the goal is at most 1.1). EndOfSpeechToWords: from the audio
// block in which the end of speech falls reaching the microphone's recorder to the words
// reaching the window in front, through the voice service and the voice listener and its
// hop to the GUI thread (here the bench's own thread).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "voice/audio_recorder.h"
#include "voice/recognizer.h"
#include "voice/tiny_whisper_model.h"
#include "window_logic/background/voice_listener.h"

namespace {

using namespace vellora;
using namespace vellora::voice;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const fs::path& bench_folder() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / "vellora-bench-recognition";
    fs::create_directories(d);
    voice::testing::write_tiny_whisper_model(d / "model.bin");
    return d;
  }();
  return dir;
}

std::vector<float> voice_like(double seconds) {
  std::vector<float> audio(static_cast<std::size_t>(seconds * SAMPLE_RATE));
  for (std::size_t i = 0; i < audio.size(); ++i)
    audio[i] = static_cast<float>(0.1 * std::sin(0.09 * double(i)) * (1 + std::sin(0.0007 * double(i))));
  return audio;
}

void write_wav(const fs::path& path, const std::vector<float>& audio) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(audio.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(SAMPLE_RATE);
  u32(SAMPLE_RATE * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  for (float s : audio) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767.0f))));
}

// Milliseconds whisper.cpp's program spent past loading the model, from its own timings.
double cli_decode_ms(const std::string& wav) {
#ifdef VELLORA_WHISPER_CLI
  const std::string model = platform::path_string(bench_folder() / "model.bin");
  const platform::HiddenResult run =
      platform::run_hidden({VELLORA_WHISPER_CLI, "-m", model, "-f", wav, "-t", std::to_string(RECOGNITION_THREADS),
                            "-bs", "5", "-l", "en", "-nt", "--prompt", HOTWORDS},
                           bench_folder().string(), std::chrono::minutes(5));
  const std::regex load(R"(load time =\s*([0-9.]+) ms)"), total(R"(total time =\s*([0-9.]+) ms)");
  std::smatch l, t;
  if (run.ok() && std::regex_search(run.err, l, load) && std::regex_search(run.err, t, total))
    return std::stod(t[1]) - std::stod(l[1]);
#else
  (void)wav;
#endif
  return 0;
}

void Recognition(benchmark::State& state) {
  const std::vector<float> audio = voice_like(5.0);
  WhisperRecognizer recognizer(platform::path_string(bench_folder() / "model.bin"), HOTWORDS);
  double ours_s = 0;
  for (auto _ : state) {
    const auto began = Clock::now();
    Transcript t = recognizer.transcribe(audio);
    ours_s += std::chrono::duration<double>(Clock::now() - began).count();
    benchmark::DoNotOptimize(t);
  }
  const double ours_ms = ours_s * 1000 / static_cast<double>(state.iterations());
  const std::string wav = platform::path_string(bench_folder() / "audio.wav");
  write_wav(wav, audio);
  double cli_ms = 0;
  for (int i = 0; i < 3; ++i) cli_ms += cli_decode_ms(wav) / 3;
  state.counters["ms_per_audio_s"] = ours_ms / 5.0;
  state.counters["cli_ms_per_audio_s"] = cli_ms / 5.0;
  state.counters["ratio"] = cli_ms > 0 ? ours_ms / cli_ms : 0;
}
BENCHMARK(Recognition)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A microphone that hands over speech and then silence as fast as it is taken, and notes
// when the block holding `end_at` went out.
class PacedInput final : public platform::AudioInput {
 public:
  PacedInput(platform::AudioSink& sink, const std::vector<float>& speech, std::size_t end_at,
             std::atomic<Clock::rep>& ended)
      : worker_([this, &sink, &speech, end_at, &ended] {
          std::vector<float> block(480, 0.0f);
          for (std::size_t at = 0; !closing_; at += block.size()) {
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = at + i < speech.size() ? speech[at + i] : 0.0f;
            sink.on_block(block);
            if (at <= end_at && end_at < at + block.size()) ended = Clock::now().time_since_epoch().count();
            std::this_thread::yield();
          }
        }) {}
  ~PacedInput() override {
    closing_ = true;
    worker_.join();
  }

 private:
  std::atomic<bool> closing_{false};
  std::thread worker_;
};

class HeldKey final : public KeyWatch {
 public:
  void start() override {}
  void stop() override {}
};

// The background process as the listener reaches it: one window of its own, taking every
// word; posted work waits for the bench's thread.
class BenchHost final : public ListenerHost {
 public:
  bool build_assistant() override { return false; }
  VoiceTurns* assistant_turns() override { return nullptr; }
  bool take_spoken(std::int64_t, const std::string&) override {
    taken_at = Clock::now();
    taken = true;
    return true;
  }
  void notify(const std::string&, const std::string&) override {}
  void post(std::function<void()> work) override {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    changed_.notify_all();
  }
  std::vector<int> program_pids() override { return {}; }
  // Runs posted work until a window has taken words.
  void run_until_taken() {
    taken = false;
    while (!taken) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty(); });
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
    }
  }
  bool taken = false;
  Clock::time_point taken_at;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
};

void EndOfSpeechToWords(benchmark::State& state) {
  constexpr int quiet_s = 1;
  const std::vector<float> speech = [] {
    std::vector<float> a(SAMPLE_RATE / 2, 0.0f);  // the cue's half second
    const std::vector<float> talk = voice_like(1.5);
    a.insert(a.end(), talk.begin(), talk.end());
    return a;
  }();
  const std::size_t end_at = speech.size() + static_cast<std::size_t>(quiet_s * SAMPLE_RATE);
  std::atomic<Clock::rep> ended{0};
  std::atomic<bool> turned_down{false};
  std::function<void()> press;
  ListenerParts parts = real_listener_parts();
  parts.config = [](bool) {
    VoiceConfig config;
    config.voice = "windows";
    config.quiet_after = quiet_s;
    return config;
  };
  parts.service = [&](const VoiceConfig&) {
    VoiceParts service;
    service.key = [&](std::function<void()> on_key) {
      press = std::move(on_key);
      return std::make_unique<HeldKey>();
    };
    service.recorder = std::make_unique<AudioRecorder>(
        [&](int, platform::AudioSink& sink) { return std::make_unique<PacedInput>(sink, speech, end_at, ended); });
    service.model_present = [] { return true; };
    service.load = [](std::function<void(const std::string&)>) {
      auto r = std::make_unique<WhisperRecognizer>(platform::path_string(bench_folder() / "model.bin"), HOTWORDS);
      const double w = r->warmup_s();
      return std::pair<std::unique_ptr<Recognizer>, double>{std::move(r), w};
    };
    service.play = [&](const std::string& cue) {
      if (cue == "voice_none") turned_down = true;
    };
    return service;
  };
  parts.speaker = [] {
    SpeakerParts speaker;
    speaker.windows = [](std::optional<std::string>, std::optional<int>) {
      return std::unique_ptr<speech::SpeechChannel>();
    };
    return speaker;
  };
  parts.play_full = [](const std::string&) {};
  parts.voice_input = [] { return true; };
  parts.front = [] { return std::optional<FrontWindow>(FrontWindow{1, 7}); };
  parts.own_pid = 1;
  BenchHost host;
  VoiceListener listener(host, std::move(parts));
  listener.apply(true, false);
  double total_s = 0;
  for (auto _ : state) {
    // A press while the last transcription is still letting go is turned down: again.
    do {
      turned_down = false;
      press();
    } while (turned_down);
    host.run_until_taken();
    total_s += std::chrono::duration<double>(host.taken_at - Clock::time_point(Clock::duration(ended.load()))).count();
  }
  listener.stop();
  state.counters["end_to_window_ms"] = total_s * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(EndOfSpeechToWords)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
