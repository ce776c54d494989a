// Claude's tool requests put to the user aloud, when nobody is looking at an approval
// dialog (the Assistant was spoken to, or its window is hidden): requests that only read
// pass silently, the others are asked one at a time, answered by voice or by the approval
// keys, reminded once and given up after a quiet spell. Also the voice commands, the few
// things said to the Assistant that the program acts on itself.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

namespace vellora {

inline constexpr const char* UNANSWERED = "unanswered";
inline constexpr const char* UNANSWERED_REASON =
    "The user did not answer, so it was not done. Do not ask again unless they bring it up.";
inline constexpr const char* KEYS_PURPOSE = "Approvals can still be answered by voice.";
inline constexpr const char* STILL_WAITING = "Still waiting for you. ";
inline constexpr const char* WILL_CANCEL = " If there's no answer, I'll cancel it.";
inline constexpr const char* NO_ANSWER_CANCELLED = "No answer, so I've cancelled it.";
inline constexpr const char* REQUEST_WAS_WITHDRAWN = "That request was withdrawn.";
inline constexpr const char* COMMANDS_TRUSTED =
    "I won't ask about commands again in this conversation. Risky ones are still checked.";
inline constexpr const char* TOOL_TRUSTED = "I won't ask about that again in this conversation.";

// Whether the whole utterance, normalised (lower case, apostrophes gone, every run of
// characters other than a to z and the space one space), is one of the phrases.
bool wants_new_conversation(std::string_view text);
bool wants_stop(std::string_view text);

// Something that holds the approval keys while a question waits.
class KeyClaim {
 public:
  virtual ~KeyClaim() = default;
  // Nothing when the keys are held; otherwise why not.
  virtual std::optional<std::string> start() = 0;
  virtual void stop() = 0;
};

struct VoiceApprovalParts {
  // The Assistant's voice, from any thread.
  std::function<void(const std::string&)> say;
  std::function<void()> silence;
  std::function<bool()> speaking;
  // Moves the conversation to the Auto permission mode (posted to the GUI thread).
  std::function<void()> trust_commands;
  // Plays a cue at full volume ("approval", "voice_stop").
  std::function<void(const std::string&)> play_full;
  // The voice key's action phrase: "double tap Control", "press Control+Shift+Space".
  std::function<std::string()> voice_key_press;
  // Logs a line to the voice log.
  std::function<void(const std::string&)> log;
  // The approval keys, answering through the function given (the real ones by default).
  std::function<std::unique_ptr<KeyClaim>(std::function<void(std::string_view answer)>)> keys;
  // The quiet allowed before the reminder and after it, and how often a wait looks again
  // while the user talks or the voice speaks.
  std::chrono::milliseconds first_reminder{6000};
  std::chrono::milliseconds give_up{10000};
  std::chrono::milliseconds busy_poll{500};
};

// A refusal's words for Claude, or an allowance.
using Decision = std::variant<bool, std::string>;

class VoiceApprovals {
 public:
  explicit VoiceApprovals(VoiceApprovalParts parts);
  ~VoiceApprovals();
  VoiceApprovals(const VoiceApprovals&) = delete;
  VoiceApprovals& operator=(const VoiceApprovals&) = delete;

  // Awaited on the engine's loop: true to allow, false to refuse plainly, or the words of a
  // refusal. `mcp_status`, when given, answers Claude Code's MCP status (or nothing).
  // Cancelling the await (the request withdrawn) releases the keys and goes on to the caller.
  asio::awaitable<Decision> decide(std::string tool_name, nlohmann::json tool_input,
                                   std::vector<std::string> edit_folders,
                                   std::function<asio::awaitable<std::optional<nlohmann::json>>()> mcp_status = {});

  // A question waits for its answer. Any thread.
  bool pending() const { return pending_.load(); }
  // Something the user said: true when it answered the waiting question. Any thread.
  bool answer_heard(const std::string& text);
  // The user said stop: a waiting question is answered no, silently. Any thread.
  void stand_down();
  void mic_opened();
  void mic_closed();
  // A new conversation on a new engine: the "always" answers, the labels and the lock go.
  // Any thread.
  void reset();

  struct Question;
  struct Lock;

 private:
  asio::awaitable<Decision> ask(const std::string& tool_name, const nlohmann::json& tool_input);
  void settle(const std::shared_ptr<Question>& question, std::string answer, std::optional<std::string> words,
              bool stood_down = false);
  void log(const std::string& line) const;

  VoiceApprovalParts parts_;
  // `always_`, `labels_`, `lock_` and `waiting_` are read across threads under `mutex_`.
  std::set<std::string> always_;
  std::map<std::string, std::string> labels_;
  bool explained_ = false;
  std::shared_ptr<Lock> lock_;
  std::shared_ptr<Question> waiting_;
  mutable std::mutex mutex_;
  std::atomic<bool> pending_{false};
  std::atomic<bool> mic_open_{false};
  std::atomic<std::int64_t> quiet_since_{0};  // steady clock, in nanoseconds
};

}  // namespace vellora
