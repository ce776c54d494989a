#include "voice/natural_voice.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "platform/audio_output.h"
#include "platform/files.h"
#include "platform/https.h"
#include "platform/workers.h"
#include "store/applog.h"
#include "store/paths.h"
#include "text/digest.h"

#include "voice/onnx_model.h"
#include "voice/phonemes.h"

namespace vellora::voice {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t DOWNLOAD_BLOCK = 1 << 20;
constexpr double DOWNLOAD_TIMEOUT_S = 60;

bool has_letter_or_digit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
  });
}

// One file fetched into its ".part" file and proved; moved onto its name only when right.
void fetch(const fs::path& folder, const NaturalVoiceSource& source, const NaturalVoiceFile& file) {
  const fs::path part = folder / (file.name + ".part");
  const fs::path target = folder / file.name;
  std::error_code ignored;
  fs::remove(part, ignored);
  platform::HttpsRequest request;
  request.url = source.base_url + file.name;
  request.user_agent = "Vellora";
  request.timeout_seconds = DOWNLOAD_TIMEOUT_S;
  request.trusted_roots_file = source.trusted_roots_file;
  platform::HttpsOpened got = platform::https_get(request);
  if (!got.response) throw DownloadError(file.name + ": " + got.error.message);
  Sha256 digest;
  std::uint64_t received = 0;
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) throw DownloadError("could not create " + platform::path_string(part));
    std::vector<char> block(DOWNLOAD_BLOCK);
    while (true) {
      const platform::HttpsRead r = got.response->read(block.data(), block.size());
      if (r.error) {
        out.close();
        fs::remove(part, ignored);
        throw DownloadError(file.name + ": " + r.error->message);
      }
      if (r.count == 0) break;
      received += r.count;
      // A longer body cannot be the file; it is not written to the end of the disk.
      if (received > file.size) break;
      out.write(block.data(), static_cast<std::streamsize>(r.count));
      digest.update(block.data(), r.count);
      if (!out) {
        out.close();
        fs::remove(part, ignored);
        throw DownloadError("could not write " + platform::path_string(part));
      }
    }
    out.close();
    if (out.fail()) {
      fs::remove(part, ignored);
      throw DownloadError("could not finish writing " + platform::path_string(part));
    }
  }
  const auto hex = digest.hex_digest();
  if (received != file.size || !hex || *hex != file.sha256) {
    fs::remove(part, ignored);
    throw DownloadError(file.name + " did not download correctly");
  }
  std::error_code error;
  fs::rename(part, target, error);
  if (error) {
    fs::remove(part, ignored);
    throw DownloadError("could not move " + file.name + " into place: " + error.message());
  }
}

// The real synthesis.
class KokoroEngine final : public Synthesizer {
 public:
  KokoroEngine(const std::string& folder, std::optional<std::string> espeak_data)
      : voices_path_(platform::path_string(platform::to_path(folder) / voice_files()[1].name)),
        espeak_data_(std::move(espeak_data)),
        model_(OnnxModel::load(platform::path_string(platform::to_path(folder) / voice_files()[0].name))) {}

  std::vector<float> synthesize(const std::string& text, const std::string& voice, double speed,
                                const std::string& lang) override {
    const std::string said = phonemes(text, lang, espeak_data_);
    const VoiceStyle& style = style_of(voice);
    std::vector<float> samples;
    for (const std::string& piece : token_pieces(said)) {
      const std::vector<std::int64_t> ids = tokens(piece);
      std::vector<std::int64_t> padded;
      padded.reserve(ids.size() + 2);
      padded.push_back(0);
      padded.insert(padded.end(), ids.begin(), ids.end());
      padded.push_back(0);
      const auto n = static_cast<std::int64_t>(padded.size());
      std::vector<OnnxInput> inputs;
      inputs.push_back({"tokens", {1, n}, std::move(padded), {}});
      inputs.push_back({"style", {1, static_cast<std::int64_t>(STYLE_SIZE)}, {}, style.for_tokens(ids.size())});
      inputs.push_back({"speed", {1}, {}, {static_cast<float>(speed)}});
      const std::vector<float> part = model_->run(inputs);
      samples.insert(samples.end(), part.begin(), part.end());
    }
    return samples;
  }

 private:
  const VoiceStyle& style_of(const std::string& voice) {
    auto it = styles_.find(voice);
    if (it == styles_.end()) it = styles_.emplace(voice, VoiceStyle::read(voices_path_, voice)).first;
    return it->second;
  }

  std::string voices_path_;
  std::optional<std::string> espeak_data_;
  std::unique_ptr<OnnxModel> model_;
  std::map<std::string, VoiceStyle> styles_;
};

}  // namespace

const std::vector<NaturalVoiceFile>& voice_files() {
  static const std::vector<NaturalVoiceFile> files = {
      {"kokoro-v1.0.onnx", 325'532'387, "7d5df8ecf7d4b1878015a32686053fd0eebe2bc377234608764cc0ef3636a6c5"},
      {"voices-v1.0.bin", 28'214'398, "bca610b8308e8d99f32e6fe4197e7ec01679264efed0cac9140fe9c29f1fbf7d"},
  };
  return files;
}

std::string natural_voice_folder() {
  const fs::path folder = platform::to_path(app_data_dir()) / "voice-models" / "kokoro";
  fs::create_directories(folder);
  return platform::path_string(folder);
}

bool natural_voice_downloaded(const std::string& folder, const std::vector<NaturalVoiceFile>& files) {
  return std::all_of(files.begin(), files.end(), [&](const NaturalVoiceFile& file) {
    std::error_code error;
    const fs::path path = platform::to_path(folder) / file.name;
    return fs::is_regular_file(path, error) && fs::file_size(path, error) == file.size && !error;
  });
}

void download_natural_voice(const std::string& folder, const NaturalVoiceSource& source) {
  const fs::path where = platform::to_path(folder);
  std::error_code error;
  fs::create_directories(where, error);
  if (error) throw DownloadError("could not create " + folder + ": " + error.message());
  for (const NaturalVoiceFile& file : source.files) {
    if (natural_voice_downloaded(folder, {file})) continue;
    fetch(where, source, file);
  }
}

double speed_for(std::optional<int> rate) {
  const int r = std::clamp(rate.value_or(0), -10, 10);
  return std::pow(2.0, r / 10.0);
}

std::string lang_for(std::string_view voice) {
  return voice.starts_with("bf_") || voice.starts_with("bm_") ? "en-gb" : "en-us";
}

std::unique_ptr<Synthesizer> load_kokoro(const std::string& folder, const std::optional<std::string>& espeak_data) {
  return std::make_unique<KokoroEngine>(folder, espeak_data);
}

// ---- Player

Player::Player(StreamOpener opener, std::chrono::milliseconds close_after)
    : opener_(std::move(opener)), close_after_(close_after) {
  platform::workers::start("voice-player", [this] { run(); });
}

Player::~Player() {
  close();
  std::unique_lock lock(mutex_);
  finished_wake_.wait(lock, [&] { return finished_; });
}

void Player::play(std::vector<float> samples, std::uint64_t generation) {
  const std::lock_guard lock(mutex_);
  if (closed_ || generation != generation_.load()) return;
  ++count_;
  clips_.push_back({generation, std::move(samples), false});
  wake_.notify_all();
}

void Player::stop() { generation_.fetch_add(1); }

void Player::close() {
  stop();
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  clips_.push_back({0, {}, true});
  wake_.notify_all();
}

bool Player::busy() const {
  const std::lock_guard lock(mutex_);
  return count_ > 0;
}

void Player::run() {
  std::unique_ptr<AudioStream> stream;
  while (true) {
    Clip clip;
    {
      std::unique_lock lock(mutex_);
      const auto ready = [&] { return !clips_.empty(); };
      if (stream) {
        if (!wake_.wait_for(lock, close_after_, ready)) {
          lock.unlock();
          stream.reset();  // a quiet spell: the device goes, so the system may sleep
          continue;
        }
      } else {
        wake_.wait(lock, ready);
      }
      clip = std::move(clips_.front());
      clips_.pop_front();
    }
    if (clip.end) break;
    play_one(clip, stream);
    const std::lock_guard lock(mutex_);
    --count_;
  }
  stream.reset();
  const std::lock_guard lock(mutex_);
  finished_ = true;
  finished_wake_.notify_all();
}

void Player::play_one(const Clip& clip, std::unique_ptr<AudioStream>& stream) {
  if (clip.generation != generation_.load()) return;
  if (!stream) {
    try {
      stream = opener_ ? opener_() : nullptr;
      if (!stream) throw std::runtime_error("no output device");
    } catch (const std::exception& e) {
      log_line("voice", std::string("no sound device for the natural voice: ") + e.what());
      failed_ = true;
      stop();
      return;
    }
  }
  for (std::size_t at = 0; at < clip.samples.size(); at += BLOCK) {
    if (clip.generation != generation_.load()) return;
    const std::size_t frames = std::min(BLOCK, clip.samples.size() - at);
    try {
      stream->write(clip.samples.data() + at, frames);
    } catch (const std::exception& e) {
      log_line("voice", std::string("voice playback failed: ") + e.what());
      stream.reset();  // the next clip opens the default device afresh
      return;
    }
  }
}

// ---- KokoroChannel

KokoroChannel::KokoroChannel(std::string voice, std::optional<int> rate, Loader loader, std::shared_ptr<Player> player,
                             std::chrono::milliseconds unload_after)
    : voice_(std::move(voice)), speed_(speed_for(rate)), loader_(std::move(loader)), player_(std::move(player)),
      unload_after_(unload_after) {
  if (!loader_) loader_ = [] { return load_kokoro(natural_voice_folder()); };
  if (!player_) player_ = std::make_shared<Player>(default_stream_opener());
}

KokoroChannel::~KokoroChannel() { close(); }

bool KokoroChannel::available() {
  try {
    return natural_voice_downloaded(natural_voice_folder());
  } catch (const std::exception&) {
    return false;
  }
}

std::shared_ptr<Synthesizer> KokoroChannel::engine() {
  const std::lock_guard lock(mutex_);
  if (engine_) return engine_;
  try {
    engine_ = loader_();
    if (!engine_) throw std::runtime_error("no synthesis engine");
  } catch (const std::exception& e) {
    log_line("voice", std::string("Kokoro failed to load: ") + e.what());
    throw KokoroUnavailable(e.what());
  }
  log_line("voice", "Kokoro loaded");
  return engine_;
}

void KokoroChannel::prepare() {
  {
    const std::lock_guard lock(mutex_);
    if (closed_ || engine_ || loading_) return;
    loading_ = true;
  }
  platform::workers::start("voice-kokoro-load", [this] {
    try {
      engine();
    } catch (const KokoroUnavailable&) {
      // Logged; the first sentence finds it out again.
    }
    const std::lock_guard lock(mutex_);
    loading_ = false;
    timer_wake_.notify_all();
  });
}

bool KokoroChannel::speak(const std::string& text, bool, const speech::Poll& poll) {
  if (player_->failed()) throw KokoroUnavailable("no sound device");
  if (!has_letter_or_digit(text)) return true;
  const std::uint64_t generation = player_->generation();
  // The engine is held for the whole synthesis, even if the timer drops the channel's hold.
  const std::shared_ptr<Synthesizer> synthesis = engine();
  std::vector<float> samples = synthesis->synthesize(text, voice_, speed_, lang_for(voice_));
  restart_unload_timer();
  if ((poll && poll()) || player_->generation() != generation) return false;
  if (!samples.empty()) player_->play(std::move(samples), generation);
  return true;
}

bool KokoroChannel::playing() const { return player_->busy(); }

void KokoroChannel::silence() { player_->stop(); }

bool KokoroChannel::loaded() const {
  const std::lock_guard lock(mutex_);
  return engine_ != nullptr;
}

void KokoroChannel::restart_unload_timer() {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  unload_at_ = std::chrono::steady_clock::now() + unload_after_;
  timer_wake_.notify_all();
  if (timer_running_) return;
  timer_running_ = true;
  lock.unlock();
  platform::workers::start("voice-kokoro-unload", [this] {
    std::unique_lock timer_lock(mutex_);
    while (!closed_) {
      if (!unload_at_) {
        timer_wake_.wait(timer_lock);
        continue;
      }
      const auto at = *unload_at_;
      if (timer_wake_.wait_until(timer_lock, at) == std::cv_status::timeout && unload_at_ == at) {
        unload_at_.reset();
        if (engine_) {
          engine_.reset();
          log_line("voice", "Kokoro unloaded after a quiet spell");
        }
      }
    }
    timer_running_ = false;
    timer_wake_.notify_all();
  });
}

void KokoroChannel::close() {
  player_->close();
  std::unique_lock lock(mutex_);
  closed_ = true;
  unload_at_.reset();
  timer_wake_.notify_all();
  timer_wake_.wait(lock, [&] { return !timer_running_ && !loading_; });
  engine_.reset();
}

namespace {

class DeviceStream final : public AudioStream {
 public:
  explicit DeviceStream(std::unique_ptr<platform::AudioOutput> output) : output_(std::move(output)) {}
  void write(const float* samples, std::size_t frames) override { output_->write(samples, frames); }

 private:
  std::unique_ptr<platform::AudioOutput> output_;
};

}  // namespace

StreamOpener default_stream_opener() {
  return []() -> std::unique_ptr<AudioStream> {
    return std::make_unique<DeviceStream>(platform::open_audio_output(PLAYBACK_RATE));
  };
}

}  // namespace vellora::voice
