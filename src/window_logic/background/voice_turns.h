// The Assistant's spoken turns: what the user said goes to Claude as a prompt with the
// spoken-style note, and the answer is spoken sentence by sentence while Claude is still
// writing it. Only a turn that began with spoken words is spoken back. It listens to the
// window's engine events and owns the window's spoken approvals. GUI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "voice/sentences.h"
#include "window_logic/background/voice_approvals.h"
#include "window_logic/main_window/event_listener.h"

namespace vellora::voice {
class Speaker;
}

namespace vellora {

inline constexpr const char* NEW_CONVERSATION_SAID = "New conversation.";
inline constexpr const char* STOPPED_SAID = "Stopped.";
inline constexpr const char* DONE_SAID = "Done.";

// What the turns need of the Assistant's window.
class VoiceTurnsWindow {
 public:
  virtual ~VoiceTurnsWindow() = default;
  // The window has an engine and a turn is open.
  virtual bool busy() const = 0;
  virtual void interrupt() = 0;
  // Sends the words with the spoken-style note (the transcript shows the words alone);
  // `after_turn`: once the turn under way (or the new conversation) is ready for it.
  virtual void send_spoken(const std::string& words, bool after_turn) = 0;
  virtual void new_conversation() = 0;
  // Drops the prompts waiting in the send queue.
  virtual void discard_queued() = 0;
  // Stops by voice (the cancel cue): true when there was something to stop.
  virtual bool stop_by_voice() = 0;
  virtual void play_full(const std::string& cue) = 0;
  // Moves this conversation to the Auto permission mode, posted to the GUI thread.
  virtual void trust_commands() = 0;
  // `voice_assistant_fresh_after` in minutes (0: never).
  virtual int fresh_after_minutes() const = 0;
  // The voice key's spoken action ("double tap Control").
  virtual std::string voice_key_press() const = 0;
  virtual void log(const std::string& line) = 0;
};

// The Assistant's voice, as the turns use it: the speaker while the Voice Assistant is on.
class VoiceTurnsSpeaker {
 public:
  virtual ~VoiceTurnsSpeaker() = default;
  virtual void say(const std::string& text) = 0;
  virtual void silence() = 0;
  virtual bool speaking() const = 0;
};

// The Assistant's speaker as the turns use it.
std::shared_ptr<VoiceTurnsSpeaker> turns_speaker(std::shared_ptr<voice::Speaker> speaker);

class VoiceTurns final : public EventListener {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `speaker` may be null (the Voice Assistant off). `approval_parts` gives the approvals'
  // keys and timings (the real ones by default); their voice and window are this object's.
  VoiceTurns(VoiceTurnsWindow& window, std::shared_ptr<VoiceTurnsSpeaker> speaker,
             VoiceApprovalParts approval_parts = {}, Clock clock = nullptr);

  // The host reassigns the speaker whenever the listener rebuilds it.
  void set_speaker(std::shared_ptr<VoiceTurnsSpeaker> speaker);
  void say(const std::string& text);
  void silence();
  bool speaking() const;
  // A speaker is there to answer through. Any thread.
  bool has_speaker() const { return current_speaker() != nullptr; }

  // The microphone opened: streamed reply text is dropped until the words are in.
  void listening();
  // An utterance for the Assistant.
  void heard(const std::string& text);
  // The recording gave nothing for the Assistant.
  void nothing();
  // Ends the spoken turn, any question waiting and any spoken prompt behind it.
  void stop();

  // Streamed reply text and the end of a text block.
  void on_delta(const std::string& text, bool idle);
  void on_block_end(bool idle);
  // How a turn ended; true when it was spoken, so the window says nothing of its own.
  bool on_turn_complete(const engine::ev::Result& result, bool got_reply);
  void on_busy(bool busy);
  // The listener's way in: deltas, block ends and busy changes. (The turn's result goes
  // through `on_turn_complete`, whose answer the window needs.)
  void on_event(const engine::Event& event) override;

  // The turn under way was spoken. Any thread.
  bool active() const { return active_.load(); }
  VoiceApprovals& approvals() { return *approvals_; }

 private:
  bool speaking_stream(bool idle) const;
  void start_afresh();
  std::shared_ptr<VoiceTurnsSpeaker> current_speaker() const;

  VoiceTurnsWindow& window_;
  std::shared_ptr<VoiceTurnsSpeaker> speaker_;
  mutable std::mutex speaker_mutex_;
  Clock clock_;
  std::atomic<bool> active_{false};
  bool replacing_ = false;
  bool stopping_ = false;
  bool listening_ = false;
  voice::SentenceSplitter splitter_;
  std::unique_ptr<VoiceApprovals> approvals_;
  std::optional<std::chrono::steady_clock::time_point> last_turn_end_;
};

}  // namespace vellora
