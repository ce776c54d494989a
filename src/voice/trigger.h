// The voice key's watcher: a thread of its own that calls back each time the key is used.
// A double tap is seen through the raw keyboard, observed and never consumed, with keys
// that software injected left out; a combination is held as a global hot key.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "voice/double_tap.h"
#include "voice/keys.h"
#include "voice/voice_service.h"

namespace vellora::platform {
class HotKeyThread;
class RawKeyWatch;
}  // namespace vellora::platform

namespace vellora::voice {

// The keyboard cannot be watched or the combination cannot be had; the message is a
// sentence for the user.
class TriggerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The running combination's hot-key id.
inline constexpr int TRIGGER_ID = 1;

class Trigger final : public KeyWatch {
 public:
  // Watches for `key` (a double tap of Control for anything but the two double taps and a
  // combination), calling `on_trigger` on the watcher's thread at each use. Starts nothing.
  explicit Trigger(std::function<void()> on_trigger, VoiceKey key = DEFAULT,
                   platform::Clock& clock = platform::system_clock());
  ~Trigger() override;
  Trigger(const Trigger&) = delete;
  Trigger& operator=(const Trigger&) = delete;

  // Starts the thread and returns once it watches; throws TriggerError with the user's
  // sentence when it cannot.
  void start() override;
  // Ends the watch and waits up to 2 seconds for its thread, so that the next trigger can
  // have the same hot key. Later calls, and a call after a failed start, do nothing.
  void stop() override;

 private:
  void on_key(unsigned virtual_key, bool down);
  void fire();

  std::function<void()> on_trigger_;
  VoiceKey key_;
  platform::Clock& clock_;
  DoubleTap taps_;
  std::unique_ptr<platform::RawKeyWatch> raw_;
  std::unique_ptr<platform::HotKeyThread> hot_;
};

// The sentence when the keyboard cannot be watched for a double tap.
std::string watch_failed_message(unsigned long error);

}  // namespace vellora::voice
