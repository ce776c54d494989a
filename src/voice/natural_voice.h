// Claude's natural voice: its model files (where they live, how they are fetched and
// proved), the synthesis of a sentence into 24 kHz samples (espeak-ng's phonemes, the
// model run by ONNX Runtime), the player that sends the samples to the sound device, and
// the speech channel over both that the speaker uses.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "speech/speech_channels.h"

#include "voice/voice_styles.h"

namespace vellora::voice {

// Samples per second of the model's output and of playback.
inline constexpr int PLAYBACK_RATE = 24000;
// Seconds after the last sentence before the loaded model is dropped.
inline constexpr int UNLOAD_AFTER_S = 600;

// A model file: its name, its exact size in bytes and its SHA-256.
struct NaturalVoiceFile {
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;
};

// The version 1.0 model files, in the order they are fetched.
const std::vector<NaturalVoiceFile>& voice_files();

// Where the model files are published: a file's address is this followed by its name.
inline constexpr std::string_view MODEL_BASE_URL =
    "https://github.com/thewh1teagle/kokoro-onnx/releases/download/model-files-v1.0/";

// What `download` fetches, and from where; the tests name a server of their own.
struct NaturalVoiceSource {
  std::string base_url{MODEL_BASE_URL};
  std::vector<NaturalVoiceFile> files = voice_files();
  std::string trusted_roots_file;  // empty: the system's trusted roots
};

// A download that failed on the network or the disk, or a file whose digest is not the one
// carried here ("{name} did not download correctly").
class DownloadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The model folder, `kokoro` in `voice-models` of the working folder, created if missing.
std::string natural_voice_folder();

// Whether every file exists in `folder` with exactly its size (digests are compared while
// downloading, not here).
bool natural_voice_downloaded(const std::string& folder, const std::vector<NaturalVoiceFile>& files = voice_files());

// Fetches whichever files are missing or of the wrong size, each through a ".part" file
// proved by its digest and then moved onto its name. Throws DownloadError.
void download_natural_voice(const std::string& folder, const NaturalVoiceSource& source = {});

// The neural voice's speed for a rate from -10 to 10 shared with the Windows voice: 2 to the
// power rate / 10, the rate clamped first and nothing taken as 0.
double speed_for(std::optional<int> rate);
// "en-gb" for the British voices ("bf_", "bm_"), else "en-us".
std::string lang_for(std::string_view voice);

// Raised when the model cannot be loaded or no sound device can be opened; the speaker then
// moves to the Windows voice.
class KokoroUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text to samples.
class Synthesizer {
 public:
  virtual ~Synthesizer() = default;
  // Mono samples at PLAYBACK_RATE for one sentence. Throws on failure.
  virtual std::vector<float> synthesize(const std::string& text, const std::string& voice, double speed,
                                        const std::string& lang) = 0;
};

// The real synthesis from the model files in `folder`: the model and the voices file,
// espeak-ng's data in `espeak_data` (nothing: where this build keeps it). A sentence longer
// than the model takes is cut into pieces and their samples joined. Throws when the model
// cannot be loaded.
std::unique_ptr<Synthesizer> load_kokoro(const std::string& folder,
                                         const std::optional<std::string>& espeak_data = std::nullopt);

// An open sound output: mono float samples at PLAYBACK_RATE.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // Blocks until the samples are taken; throws std::runtime_error when the device fails.
  virtual void write(const float* samples, std::size_t frames) = 0;
};
// Opens the default output device; throws std::runtime_error when there is none.
using StreamOpener = std::function<std::unique_ptr<AudioStream>()>;

// Plays clips one after another on its own thread ("voice-player"), the device open only
// while there is something to play.
class Player {
 public:
  // Frames written at a time (50 ms): `stop` cuts in within one block.
  static constexpr std::size_t BLOCK = PLAYBACK_RATE / 20;
  // Seconds without a clip after which the device is closed.
  static constexpr int CLOSE_AFTER_S = 15;

  explicit Player(StreamOpener opener, std::chrono::milliseconds close_after = std::chrono::seconds(CLOSE_AFTER_S));
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Queues a clip, only when `generation` is still the current one.
  void play(std::vector<float> samples, std::uint64_t generation);
  // Drops every clip queued and cuts the one playing; any thread.
  void stop();
  // Stops and ends the thread once it has let the device go.
  void close();
  std::uint64_t generation() const { return generation_.load(); }
  // A clip is queued or playing.
  bool busy() const;
  // No device could be opened; stays true for this player.
  bool failed() const { return failed_.load(); }

 private:
  struct Clip {
    std::uint64_t generation = 0;
    std::vector<float> samples;
    bool end = false;
  };
  void run();
  void play_one(const Clip& clip, std::unique_ptr<AudioStream>& stream);

  StreamOpener opener_;
  std::chrono::milliseconds close_after_;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> failed_{false};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Clip> clips_;
  std::size_t count_ = 0;
  bool closed_ = false;
  bool finished_ = false;
  std::condition_variable finished_wake_;
};

// A speech channel that makes its sound itself and plays it while the next sentence is
// made: it can load ahead, and says whether what it returned from is still heard.
class NeuralChannel : public speech::SpeechChannel {
 public:
  virtual void prepare() = 0;
  virtual bool playing() const = 0;
};

// The speech channel over the natural voice. Returns from `speak` once the sentence is
// queued for playing, so the next one is synthesised while this one plays.
class KokoroChannel final : public NeuralChannel {
 public:
  using Loader = std::function<std::unique_ptr<Synthesizer>()>;

  // `loader` and `player` default to the real ones (the model folder, the default device).
  KokoroChannel(std::string voice, std::optional<int> rate = std::nullopt, Loader loader = nullptr,
                std::shared_ptr<Player> player = nullptr,
                std::chrono::milliseconds unload_after = std::chrono::seconds(UNLOAD_AFTER_S));
  ~KokoroChannel() override;

  std::string name() const override { return "Kokoro"; }
  bool blocks_until_spoken() const override { return false; }
  bool available() override;
  // Loads the model on a thread of its own ("voice-kokoro-load"), ahead of the first sentence.
  void prepare() override;
  // Synthesises one sentence and queues it; false when `poll` or a `silence` cut it short.
  // Throws KokoroUnavailable when the model cannot load or no sound device opens.
  bool speak(const std::string& text, bool interrupt = false, const speech::Poll& poll = nullptr) override;
  // A sentence `speak` returned from is still queued or being heard.
  bool playing() const override;
  void silence() override;
  void close() override;
  // Whether the model is loaded now (for the tests of its unloading).
  bool loaded() const;

 private:
  std::shared_ptr<Synthesizer> engine();
  void restart_unload_timer();

  std::string voice_;
  double speed_;
  Loader loader_;
  std::shared_ptr<Player> player_;
  std::chrono::milliseconds unload_after_;
  mutable std::mutex mutex_;
  std::shared_ptr<Synthesizer> engine_;
  // The unload timer: one worker waits for the deadline while the channel is open.
  std::condition_variable timer_wake_;
  std::optional<std::chrono::steady_clock::time_point> unload_at_;
  bool timer_running_ = false;
  bool loading_ = false;
  bool closed_ = false;
};

// The default output device for the natural voice, through this platform's sound output.
StreamOpener default_stream_opener();

}  // namespace vellora::voice
