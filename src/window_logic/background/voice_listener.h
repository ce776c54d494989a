// The background process's voice listener: one microphone, one recognition model and one
// system-wide voice key for every program window on the PC. The destination of the words
// is fixed as the microphone opens (the program window in front, else the Assistant, else
// nowhere, with a spoken reason); its own lines are spoken by the speaker it owns, which it
// also lends the Assistant for its replies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "voice/keys.h"
#include "voice/speaker.h"
#include "voice/voice_service.h"
#include "window_logic/background/voice_routing.h"

namespace vellora {

class VoiceTurns;
class VoiceTurnsSpeaker;

// The start cue of each kind of destination.
inline constexpr const char* WINDOW_CUE = "voice_start";
inline constexpr const char* ASSISTANT_CUE = "voice_start_assistant";

// What a running listener was started with, compared as a whole.
struct VoiceConfig {
  std::string model = "base.en";
  std::optional<std::string> voice;
  int rate = 0;
  voice::VoiceKey key;
  int wait_for_speech = 5;
  int quiet_after = 3;
  bool assistant = false;
  bool operator==(const VoiceConfig&) const = default;
};

// The configuration the settings file holds now, with the Voice Assistant switch given.
VoiceConfig saved_voice_config(bool assistant);

// What the listener asks of the background host. GUI thread, unless it says otherwise.
class ListenerHost {
 public:
  virtual ~ListenerHost() = default;
  // Builds the Assistant's window when there is none; false when it cannot be (the host
  // has said why).
  virtual bool build_assistant() = 0;
  // The Assistant window's voice turns; null when there is no Assistant window.
  virtual VoiceTurns* assistant_turns() = 0;
  // Offers words to this process's own windows: true when one whose handle is `hwnd` took
  // them.
  virtual bool take_spoken(std::int64_t hwnd, const std::string& text) = 0;
  virtual void notify(const std::string& title, const std::string& text) = 0;
  // Runs `work` on the GUI thread later; from any thread.
  virtual void post(std::function<void()> work) = 0;
  // The other program processes listening on the peer pipe; from the key's thread.
  virtual std::vector<int> program_pids() = 0;
};

// The listener's outside world; the real one unless a test gives its own.
struct ListenerParts {
  std::function<VoiceConfig(bool assistant)> config;
  // The voice service's parts for a configuration.
  std::function<voice::VoiceParts(const VoiceConfig&)> service;
  // The speaker's channels and natural voice files.
  std::function<voice::SpeakerParts()> speaker;
  // Plays a cue at full volume.
  std::function<void(const std::string&)> play_full;
  // The voice input switch, read at each press.
  std::function<bool()> voice_input;
  // The foreground window's root and the process that owns it; nothing when none.
  std::function<std::optional<FrontWindow>()> front;
  // Whether a window handle still names a window.
  std::function<bool(std::int64_t)> window_exists;
  // Whether the Voice Assistant's first ready line is still to be said, and its clearing.
  std::function<bool()> welcome_pending;
  std::function<void()> clear_welcome;
  int own_pid = 0;
  const platform::Clock* clock = nullptr;
  // Offers words to a window of another process over the peer pipe (blocking).
  std::function<Offered(const FrontWindow&, const std::string&)> offer;
};
ListenerParts real_listener_parts();

class VoiceListener {
 public:
  explicit VoiceListener(ListenerHost& host, ListenerParts parts = real_listener_parts());
  ~VoiceListener();
  VoiceListener(const VoiceListener&) = delete;
  VoiceListener& operator=(const VoiceListener&) = delete;

  // Starts, restarts or stops voice for the switches as they are now: `wanted` (voice is
  // needed at all) and `assistant` (the Voice Assistant switch). Unchanged settings with a
  // running service change nothing.
  void apply(bool wanted, bool assistant);
  // Stops and drops the service and the speaker, and forgets the configuration.
  void stop();
  // Speaks a line through the speaker, when there is one. Any thread.
  void say(const std::string& text);
  // Whether a voice service runs now.
  bool running() const;
  // The speaker, and the same as the Assistant's voice turns take it; null while stopped.
  std::shared_ptr<voice::Speaker> speaker() const;
  std::shared_ptr<VoiceTurnsSpeaker> turns_speaker() const;
  // The Assistant window's voice turns as they are now (null: no Assistant window); the
  // host ties them on each apply and unties them before the window closes.
  void tie_assistant(VoiceTurns* turns);

  class Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace vellora
