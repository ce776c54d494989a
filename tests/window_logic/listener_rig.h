// The voice listener's parts for tests, real wherever they run here: the key watcher on
// the simulated keyboard, the recorder over an input whose audio thread (a real thread)
// hands over quiet, a tone and quiet again, whisper.cpp on a model the test writes, and
// the speaker on the simulated Windows voice. The window in front, whether a window still
// exists and another process's answer are the test's to set.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/posix/simulated_raw_keys.h"
#include "platform/posix/simulated_speech.h"
#include "store/setting.h"
#include "text/digest.h"
#include "voice/audio_recorder.h"
#include "voice/model_loading.h"
#include "voice/tiny_whisper_model.h"
#include "voice/trigger.h"
#include "voice/voice_choices.h"
#include "window_logic/background/voice_listener.h"

namespace vellora::test {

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
  void clear() {
    std::lock_guard lock(mutex);
    seen.clear();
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
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

struct ListenerRig {
  static constexpr unsigned CONTROL = 17;

  // Settings and the model's bytes in the working folder `base`.
  void prepare(const std::filesystem::path& base) {
    platform::simulated::arrange_speech({});
    platform::simulated::clear_speech_calls();
    // The Windows voice, so the speaker never reaches for the natural one.
    save(voice::ASSISTANT_VOICE, "windows");
    save(voice::MIC_QUIET_AFTER, 2);
    model_folder = base / "model";
    std::filesystem::create_directories(model_folder);
    // The model file as it would arrive, pinned by its own size and digest.
    const std::filesystem::path made = model_folder / "made.bin";
    voice::testing::write_tiny_whisper_model(made);
    {
      std::ifstream in(made, std::ios::binary);
      body = std::string(std::istreambuf_iterator<char>(in), {});
    }
    digest = sha256_hex(body);
    std::filesystem::remove(made);
    files = {{"model.bin", "https://127.0.0.1:1/unused", body.size(), digest}};
  }

  void put_model() {
    std::ofstream out(model_folder / "model.bin", std::ios::binary | std::ios::trunc);
    out << body;
  }

  ListenerParts parts(int own_pid) {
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
    p.voice_input = [this] { return voice_input.load(); };
    p.front = [this] {
      std::lock_guard lock(front_mutex);
      return front;
    };
    p.window_exists = [this](std::int64_t hwnd) { return hwnd == alive_window; };
    p.own_pid = own_pid;
    p.clock = &clock;
    p.offer = [this](const FrontWindow& window, const std::string& text) {
      events.note("offer " + std::to_string(window.hwnd) + " in " + std::to_string(window.pid) + " " + text);
      return offered.load();
    };
    return p;
  }

  void set_front(std::optional<FrontWindow> window) {
    std::lock_guard lock(front_mutex);
    front = window;
  }

  void open_download() {
    {
      std::lock_guard lock(download_mutex);
      download_open = true;
    }
    download_gate.notify_all();
  }

  // Two taps of Control, as a person makes them; false when the watch did not take them.
  static bool double_tap() {
    for (int i = 0; i < 2; ++i) {
      platform::simulated::raw_key(CONTROL, true);
      platform::simulated::raw_key(CONTROL, false);
    }
    return platform::simulated::raw_keys_handled();
  }

  // What the speaker said through the Windows voice, sentence after sentence.
  static std::string said() {
    std::string text;
    for (const std::string& call : platform::simulated::speech_calls()) {
      if (!call.starts_with("voice speak")) continue;
      text += (text.empty() ? "" : " ") + call.substr(call.find(": ") + 2);
    }
    return text;
  }

  Events events;
  platform::ManualClock clock;
  std::filesystem::path model_folder;
  std::string body, digest;
  std::vector<voice::ModelFile> files;
  std::mutex front_mutex;
  std::optional<FrontWindow> front;
  std::atomic<std::int64_t> alive_window{0};
  std::atomic<bool> voice_input{true};
  std::atomic<bool> mic_refused{false};
  std::atomic<Offered> offered{Offered::taken};
  std::mutex download_mutex;
  std::condition_variable download_gate;
  bool download_open = true;
};

}  // namespace vellora::test
