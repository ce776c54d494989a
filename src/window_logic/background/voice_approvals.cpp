#include "window_logic/background/voice_approvals.h"

#include <algorithm>
#include <array>

#include <asio/error.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/system_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/workers.h"
#include "voice/approval_keys.h"
#include "voice/approval_policy.h"

namespace vellora {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto as_tuple = asio::experimental::as_tuple(asio::use_awaitable);

constexpr std::array<std::string_view, 10> NEW_CONVERSATION = {"new chat",
                                                               "start over",
                                                               "fresh start",
                                                               "start again",
                                                               "new conversation",
                                                               "clear conversation",
                                                               "clear the conversation",
                                                               "start new conversation",
                                                               "start a new conversation",
                                                               "clear"};
constexpr std::array<std::string_view, 18> STOP = {
    "stop it",    "be quiet",    "stop now",    "cancel it",   "forget it",    "stop that",
    "never mind", "cancel that", "please stop", "stop please", "thats enough", "hush",
    "stop",       "quiet",       "shush",       "cancel",      "enough",       "nevermind"};

std::string normalised(std::string_view text) {
  std::string lower;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The straight apostrophe and the right single quotation mark (E2 80 99) go.
    if (c == '\'') continue;
    if (text.substr(i).starts_with("\xE2\x80\x99")) {
      i += 2;
      continue;
    }
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string out;
  bool space = false;
  for (const char c : lower) {
    if ((c >= 'a' && c <= 'z') || c == ' ') {
      if (c == ' ') {
        space = true;
        continue;
      }
      if (space && !out.empty()) out += ' ';
      space = false;
      out += c;
    } else {
      space = true;
    }
  }
  return out;
}

template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& phrases) {
  const std::string said = normalised(text);
  return std::find(phrases.begin(), phrases.end(), said) != phrases.end();
}

std::int64_t now_ns() { return Clock::now().time_since_epoch().count(); }

class RealKeys final : public KeyClaim {
 public:
  explicit RealKeys(std::function<void(std::string_view)> on_answer) : keys_(std::move(on_answer)) {}
  std::optional<std::string> start() override { return keys_.start(); }
  void stop() override { keys_.stop(); }

 private:
  voice::ApprovalKeys keys_;
};

// Whether the request's await was cancelled (Claude Code withdrew it): read from the
// coroutine's own cancellation state, which awaiting it never throws.
#define VELLORA_WITHDRAWN() \
  ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)

}  // namespace

bool wants_new_conversation(std::string_view text) { return one_of(text, NEW_CONVERSATION); }
bool wants_stop(std::string_view text) { return one_of(text, STOP); }

// One question: its answer is set only on its own loop, where it is awaited.
struct VoiceApprovals::Question {
  std::string tool;
  std::shared_ptr<platform::workers::Mailbox> mailbox;
  std::optional<std::pair<std::string, std::optional<std::string>>> outcome;  // loop only
  asio::steady_timer* wake = nullptr;                                         // loop only
  std::atomic<bool> stood_down{false};
};

// The lock that keeps questions one at a time, on the engine's loop.
struct VoiceApprovals::Lock {
  bool held = false;
  std::deque<asio::steady_timer*> waiting;

  asio::awaitable<void> take() {
    while (held) {
      asio::steady_timer turn(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
      waiting.push_back(&turn);
      co_await turn.async_wait(as_tuple);
      std::erase(waiting, &turn);
      if (VELLORA_WITHDRAWN()) {
        // Another waiter may have been handed the turn meanwhile; it is passed on.
        if (!held && !waiting.empty()) waiting.front()->cancel();
        throw asio::system_error(asio::error::operation_aborted);
      }
    }
    held = true;
  }
  void give() {
    held = false;
    if (!waiting.empty()) waiting.front()->cancel();
  }
};

VoiceApprovals::VoiceApprovals(VoiceApprovalParts parts) : parts_(std::move(parts)) {
  if (!parts_.keys) {
    parts_.keys = [](std::function<void(std::string_view)> on_answer) -> std::unique_ptr<KeyClaim> {
      return std::make_unique<RealKeys>(std::move(on_answer));
    };
  }
  quiet_since_ = now_ns();
}

VoiceApprovals::~VoiceApprovals() = default;

void VoiceApprovals::log(const std::string& line) const {
  if (parts_.log) parts_.log(line);
}

asio::awaitable<Decision> VoiceApprovals::decide(
    std::string tool_name, nlohmann::json tool_input, std::vector<std::string> edit_folders,
    std::function<asio::awaitable<std::optional<nlohmann::json>>()> mcp_status) {
  // The answers, labels and lock are shared with `reset`, which the window calls from its
  // own thread while the loop of the engine it replaces may still be finishing a request.
  const auto known = [this](const std::string& name) {
    const std::lock_guard guard(mutex_);
    return labels_.contains(name);
  };
  std::string label;
  if (tool_name.starts_with("mcp__") && mcp_status) {
    if (!known(tool_name)) {
      if (const auto status = co_await mcp_status()) {
        const std::lock_guard guard(mutex_);
        for (auto& [name, l] : voice::tool_labels(*status)) labels_[name] = l;
      }
    }
    const std::lock_guard guard(mutex_);
    if (const auto it = labels_.find(tool_name); it != labels_.end()) label = it->second;
  }
  if (const auto reason = voice::auto_allowed(tool_name, tool_input, edit_folders, label)) {
    log("approval: " + tool_name + " allowed, " + *reason);
    co_return true;
  }
  std::shared_ptr<Lock> lock;
  {
    const std::lock_guard guard(mutex_);
    if (!lock_) lock_ = std::make_shared<Lock>();
    lock = lock_;
  }
  co_await lock->take();
  struct Give {
    std::shared_ptr<Lock> lock;
    ~Give() { lock->give(); }
  } give{lock};
  const bool always = [&] {
    const std::lock_guard guard(mutex_);
    return always_.contains(tool_name);
  }();
  if (always) {
    log("approval: " + tool_name + " allowed, answered always");
    co_return true;
  }
  co_return co_await ask(tool_name, tool_input);
}

asio::awaitable<Decision> VoiceApprovals::ask(const std::string& tool_name, const nlohmann::json& tool_input) {
  auto executor = co_await asio::this_coro::executor;
  auto question = std::make_shared<Question>();
  question->tool = tool_name;
  question->mailbox = platform::workers::mailbox_of(executor);

  // The keys, claimed on a worker: claiming blocks until they are registered.
  std::weak_ptr<Question> weak = question;
  auto keys = parts_.keys([this, weak](std::string_view answer) {
    auto q = weak.lock();
    if (!q) return;
    if (parts_.play_full) parts_.play_full("voice_stop");
    if (parts_.silence) parts_.silence();
    settle(q, std::string(answer), std::nullopt);
  });
  std::optional<std::string> keys_refused;
  try {
    keys_refused = co_await platform::workers::off_loop<std::optional<std::string>>("voice-approval-keys-start",
                                                                                    [&keys] { return keys->start(); });
  } catch (...) {
    // Withdrawn while the keys were starting: their start has finished by now.
    keys->stop();
    throw;
  }
  if (VELLORA_WITHDRAWN()) {
    keys->stop();
    throw asio::system_error(asio::error::operation_aborted);
  }
  if (keys_refused) log("approval keys unavailable: " + *keys_refused);
  const bool keys_held = !keys_refused;

  const std::string spoken_question = voice::question(tool_name, tool_input);
  log("approval: asked " + tool_name + ": " + spoken_question);
  {
    const std::lock_guard lock(mutex_);
    waiting_ = question;
  }
  pending_ = true;
  quiet_since_ = now_ns();
  if (parts_.play_full) parts_.play_full("approval");
  std::string first = spoken_question;
  if (!explained_) {
    explained_ = true;
    std::string how = parts_.voice_key_press ? parts_.voice_key_press() : std::string("press the voice key");
    if (!how.empty() && how[0] >= 'a' && how[0] <= 'z') how[0] = static_cast<char>(how[0] - 'a' + 'A');
    how += " and say yes, no, or always, which means yes to this for the rest of the conversation.";
    if (keys_held) how += " Or press control, windows, shift, Y for yes, N for no, or A for always.";
    first += " " + how;
  }
  if (parts_.say) parts_.say(first);

  // Waiting: quiet time is counted only while the microphone is closed and the voice silent.
  struct Done {
    VoiceApprovals& self;
    std::unique_ptr<KeyClaim>& keys;
    ~Done() {
      {
        const std::lock_guard lock(self.mutex_);
        self.waiting_.reset();
      }
      self.pending_ = false;
      keys->stop();
    }
  } done{*this, keys};
  bool reminded = false;
  asio::steady_timer wake(executor);
  while (!question->outcome) {
    const auto allowed = reminded ? parts_.give_up : parts_.first_reminder;
    const bool busy = mic_open_.load() || (parts_.speaking && parts_.speaking());
    std::chrono::nanoseconds wait_for;
    if (busy) {
      quiet_since_ = now_ns();
      wait_for = parts_.busy_poll;
    } else {
      const auto quiet = std::chrono::nanoseconds(now_ns() - quiet_since_.load());
      if (quiet >= allowed) {
        if (!reminded) {
          reminded = true;
          if (parts_.play_full) parts_.play_full("approval");
          if (parts_.say) parts_.say(std::string(STILL_WAITING) + spoken_question + WILL_CANCEL);
          quiet_since_ = now_ns();
          continue;
        }
        question->outcome = {UNANSWERED, std::nullopt};
        break;
      }
      // Looked at again at least every poll, so that speech starting meanwhile is seen.
      wait_for = std::min<std::chrono::nanoseconds>(allowed - quiet, parts_.busy_poll);
    }
    wake.expires_after(wait_for);
    question->wake = &wake;
    co_await wake.async_wait(as_tuple);
    question->wake = nullptr;
    if (VELLORA_WITHDRAWN()) {
      log("approval: " + tool_name + " withdrawn");
      if (!question->stood_down) {
        if (parts_.silence) parts_.silence();
        if (parts_.say) parts_.say(REQUEST_WAS_WITHDRAWN);
      }
      throw asio::system_error(asio::error::operation_aborted);
    }
  }
  const auto [answer, words] = *question->outcome;
  if (answer == UNANSWERED) {
    log("approval: " + tool_name + " unanswered");
  } else {
    log("approval: " + tool_name + " answered " + answer + (words ? " from \"" + *words + "\"" : " by key"));
  }
  if (answer == voice::ALWAYS) {
    if (tool_name == "Bash" || tool_name == "PowerShell") {
      if (parts_.trust_commands) parts_.trust_commands();
      if (parts_.say) parts_.say(COMMANDS_TRUSTED);
    } else {
      {
        const std::lock_guard guard(mutex_);
        always_.insert(tool_name);
      }
      if (parts_.say) parts_.say(TOOL_TRUSTED);
    }
    co_return true;
  }
  if (answer == voice::YES) co_return true;
  if (answer == UNANSWERED) {
    if (parts_.say) parts_.say(NO_ANSWER_CANCELLED);
    co_return std::string(UNANSWERED_REASON);
  }
  if (words) co_return voice::denial(*words);
  co_return false;
}

void VoiceApprovals::settle(const std::shared_ptr<Question>& question, std::string answer,
                            std::optional<std::string> words, bool stood_down) {
  if (stood_down) question->stood_down = true;
  question->mailbox->post([question, answer = std::move(answer), words = std::move(words)] {
    if (question->outcome) return;  // the first answer wins
    question->outcome = {answer, words};
    if (question->wake) question->wake->cancel();
  });
}

bool VoiceApprovals::answer_heard(const std::string& text) {
  std::shared_ptr<Question> question;
  {
    const std::lock_guard lock(mutex_);
    question = waiting_;
  }
  if (!question) return false;
  settle(question, std::string(voice::parse_answer(text)), text);
  return true;
}

void VoiceApprovals::stand_down() {
  std::shared_ptr<Question> question;
  {
    const std::lock_guard lock(mutex_);
    question = waiting_;
  }
  if (question) settle(question, std::string(voice::NO), std::nullopt, true);
}

void VoiceApprovals::mic_opened() {
  mic_open_ = true;
  quiet_since_ = now_ns();
}

void VoiceApprovals::mic_closed() {
  mic_open_ = false;
  quiet_since_ = now_ns();
}

void VoiceApprovals::reset() {
  const std::lock_guard guard(mutex_);
  always_.clear();
  labels_.clear();
  lock_.reset();
}

}  // namespace vellora
