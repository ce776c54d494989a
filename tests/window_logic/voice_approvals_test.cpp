// Spoken approvals on a real engine loop (a thread of the test's own running an Asio loop),
// with a voice and keys that record what they are asked.
#include "window_logic/background/voice_approvals.h"

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <condition_variable>
#include <future>
#include <thread>

#include "voice/approval_policy.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Keys that the test presses itself.
struct Keys {
  std::mutex mutex;
  std::function<void(std::string_view)> press;
  bool refuse = false;
  int started = 0, stopped = 0;
};

class FakeKeys final : public KeyClaim {
 public:
  FakeKeys(Keys& keys, std::function<void(std::string_view)> on_answer)
      : keys_(keys), on_answer_(std::move(on_answer)) {}
  std::optional<std::string> start() override {
    const std::lock_guard lock(keys_.mutex);
    ++keys_.started;
    if (keys_.refuse) return "held by another program: control, windows, shift, Y";
    keys_.press = on_answer_;
    return std::nullopt;
  }
  void stop() override {
    const std::lock_guard lock(keys_.mutex);
    ++keys_.stopped;
    keys_.press = nullptr;
  }

 private:
  Keys& keys_;
  std::function<void(std::string_view)> on_answer_;
};

struct Outcome {
  std::promise<std::string> promise;
  std::future<std::string> future = promise.get_future();
};

std::string shown(const Decision& d) {
  if (const bool* b = std::get_if<bool>(&d)) return *b ? "allow" : "refuse";
  return "refuse: " + std::get<std::string>(d);
}

class Approvals : public ::testing::Test {
 protected:
  Approvals() : work_(asio::make_work_guard(loop_)) {
    VoiceApprovalParts parts;
    parts.say = [this](const std::string& s) { record(said_, s); };
    parts.silence = [this] { record(events_, "silence"); };
    parts.speaking = [this] { return speaking_.load(); };
    parts.trust_commands = [this] { record(events_, "trust commands"); };
    parts.play_full = [this](const std::string& cue) { record(events_, "cue " + cue); };
    parts.voice_key_press = [] { return std::string("double tap Control"); };
    parts.log = [this](const std::string& line) { record(logged_, line); };
    parts.keys = [this](std::function<void(std::string_view)> on_answer) -> std::unique_ptr<KeyClaim> {
      return std::make_unique<FakeKeys>(keys_, std::move(on_answer));
    };
    parts.first_reminder = 120ms;
    parts.give_up = 200ms;
    parts.busy_poll = 10ms;
    approvals_ = std::make_unique<VoiceApprovals>(std::move(parts));
    thread_ = std::thread([this] { loop_.run(); });
  }
  ~Approvals() override {
    work_.reset();
    loop_.stop();
    thread_.join();
  }

  void record(std::vector<std::string>& to, const std::string& line) {
    const std::lock_guard lock(mutex_);
    to.push_back(line);
    changed_.notify_all();
  }
  std::vector<std::string> copy(const std::vector<std::string>& of) {
    const std::lock_guard lock(mutex_);
    return of;
  }
  // Waits (bounded) until the voice has said `n` lines.
  bool said(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return said_.size() >= n; });
  }
  bool pending_within() {
    for (int i = 0; i < 500 && !approvals_->pending(); ++i) std::this_thread::sleep_for(5ms);
    return approvals_->pending();
  }

  std::shared_ptr<Outcome> request(const std::string& tool, Json input = Json::object(),
                                   asio::cancellation_signal* cancel = nullptr,
                                   std::function<asio::awaitable<std::optional<Json>>()> status = {}) {
    auto outcome = std::make_shared<Outcome>();
    asio::post(loop_, [=, this] {
      auto done = [outcome](std::exception_ptr e, Decision d) {
        outcome->promise.set_value(e ? "withdrawn" : shown(d));
      };
      auto work = approvals_->decide(tool, input, {folder_}, status);
      if (cancel) {
        asio::co_spawn(loop_, std::move(work), asio::bind_cancellation_slot(cancel->slot(), done));
      } else {
        asio::co_spawn(loop_, std::move(work), done);
      }
    });
    return outcome;
  }
  static std::string result(const std::shared_ptr<Outcome>& o) {
    if (o->future.wait_for(5s) != std::future_status::ready) return "no answer";
    return o->future.get();
  }
  static bool still_waiting(const std::shared_ptr<Outcome>& o) {
    return o->future.wait_for(0s) != std::future_status::ready;
  }

  asio::io_context loop_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
  std::unique_ptr<VoiceApprovals> approvals_;
  Keys keys_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> said_, events_, logged_;
  std::atomic<bool> speaking_{false};
  std::string folder_ = "/nonexistent/conversation";
};

const std::string HOW =
    " Double tap Control and say yes, no, or always, which means yes to this for the rest of the conversation.";
const std::string KEYS_HOW = " Or press control, windows, shift, Y for yes, N for no, or A for always.";
const std::string BASH_Q = "I'd like to run a command. Shall I go ahead?";

TEST_F(Approvals, ReadsPassAtOnceAndOthersAreAskedAndAnswered) {
  EXPECT_EQ(result(request("Read", {{"file_path", "/etc/hosts"}})), "allow");
  EXPECT_TRUE(copy(said_).empty());
  // Answers by voice, as Claude receives them.
  const struct {
    const char* said;
    std::string outcome;
  } answers[] = {
      {"yes please", "allow"},
      {"no, use the other file", "refuse: The user said no, in these words: \"no, use the other file\""},
      {"maybe later", "refuse: The user said no, in these words: \"maybe later\""},
  };
  std::size_t lines = 0;
  for (const auto& a : answers) {
    auto o = request("Bash");
    ASSERT_TRUE(pending_within());
    ASSERT_TRUE(said(++lines));
    EXPECT_TRUE(approvals_->answer_heard(a.said));
    EXPECT_EQ(result(o), a.outcome) << a.said;
    EXPECT_FALSE(approvals_->pending());
  }
  // Only the first question carries how to answer.
  const auto spoken = copy(said_);
  EXPECT_EQ(spoken[0], BASH_Q + HOW + KEYS_HOW);
  EXPECT_EQ(spoken[1], BASH_Q);
  EXPECT_FALSE(approvals_->answer_heard("yes"));  // nothing waits: an ordinary prompt
  const auto log = copy(logged_);
  EXPECT_EQ(log.front(), "approval: Read allowed, reads only");
  EXPECT_NE(std::find(log.begin(), log.end(), "approval: Bash answered yes from \"yes please\""), log.end());
  EXPECT_EQ(keys_.started, keys_.stopped);
}

TEST_F(Approvals, ParallelRequestsAreAskedOneAtATime) {
  // Commands: "always" trusts the conversation once; the others are still asked in turn.
  auto first = request("Bash");
  ASSERT_TRUE(pending_within());
  auto second = request("Bash");
  auto third = request("Bash");
  ASSERT_TRUE(said(1));
  // A read during the question passes without waiting for the lock.
  EXPECT_EQ(result(request("Grep")), "allow");
  EXPECT_TRUE(still_waiting(second));
  approvals_->answer_heard("always");
  EXPECT_EQ(result(first), "allow");
  ASSERT_TRUE(said(3));  // the trust sentence, then the second question
  EXPECT_EQ(copy(said_)[1], COMMANDS_TRUSTED);
  EXPECT_EQ(copy(said_)[2], BASH_Q);
  EXPECT_TRUE(still_waiting(third));
  approvals_->answer_heard("yes");
  EXPECT_EQ(result(second), "allow");
  ASSERT_TRUE(said(4));
  approvals_->answer_heard("no");
  EXPECT_EQ(result(third), "refuse: The user said no, in these words: \"no\"");
  const auto events = copy(events_);
  EXPECT_EQ(std::count(events.begin(), events.end(), "trust commands"), 1);

  // A connector tool answered "always": the others waiting pass without a question.
  const std::string tool = "mcp__calendar__create_event";
  auto a = request(tool);
  ASSERT_TRUE(said(5));
  auto b = request(tool);
  auto c = request(tool);
  approvals_->answer_heard("yes always");
  EXPECT_EQ(result(a), "allow");
  EXPECT_EQ(result(b), "allow");
  EXPECT_EQ(result(c), "allow");
  ASSERT_TRUE(said(6));
  EXPECT_EQ(copy(said_).back(), TOOL_TRUSTED);
  // A new conversation forgets it.
  approvals_->reset();
  auto d = request(tool);
  ASSERT_TRUE(pending_within());
  approvals_->answer_heard("yes");
  EXPECT_EQ(result(d), "allow");
}

TEST_F(Approvals, QuietIsCountedOnlyWhileTheUserAndTheVoiceAreSilent) {
  // The user talks first: no reminder while the microphone is open, however long.
  approvals_->mic_opened();
  auto o = request("Bash");
  ASSERT_TRUE(said(1));
  std::this_thread::sleep_for(400ms);  // longer than both spells together
  EXPECT_EQ(copy(said_).size(), 1u);
  EXPECT_TRUE(still_waiting(o));
  // Nor while the voice speaks.
  speaking_ = true;
  approvals_->mic_closed();
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(copy(said_).size(), 1u);
  speaking_ = false;
  // Then silence throughout: the reminder, then the give-up.
  ASSERT_TRUE(said(3));
  const auto spoken = copy(said_);
  EXPECT_EQ(spoken[1], std::string(STILL_WAITING) + BASH_Q + WILL_CANCEL);
  EXPECT_EQ(spoken[2], NO_ANSWER_CANCELLED);
  EXPECT_EQ(result(o), std::string("refuse: ") + UNANSWERED_REASON);
  const auto events = copy(events_);
  EXPECT_EQ(std::count(events.begin(), events.end(), "cue approval"), 2);
  const auto log = copy(logged_);
  EXPECT_EQ(log.back(), "approval: Bash unanswered");
}

TEST_F(Approvals, KeysStopsAndWithdrawals) {
  // A key: the stop cue, the voice cut short, and a plain answer by key.
  auto o = request("Write", {{"file_path", "/elsewhere/a.txt"}});
  ASSERT_TRUE(said(1));
  {
    const std::lock_guard lock(keys_.mutex);
    ASSERT_TRUE(keys_.press);
    keys_.press(voice::NO);
  }
  EXPECT_EQ(result(o), "refuse");
  auto events = copy(events_);
  EXPECT_NE(std::find(events.begin(), events.end(), "cue voice_stop"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "silence"), events.end());
  EXPECT_EQ(copy(logged_).back(), "approval: Write answered no by key");

  // Stop said while a question waits: refused plainly, nothing said about it.
  auto stopped = request("Bash");
  ASSERT_TRUE(said(2));
  approvals_->stand_down();
  EXPECT_EQ(result(stopped), "refuse");
  EXPECT_EQ(copy(said_).size(), 2u);

  // Withdrawn by Claude Code: the keys let go and the user is told.
  asio::cancellation_signal cancel;
  auto withdrawn = request("Bash", Json::object(), &cancel);
  ASSERT_TRUE(said(3));
  asio::post(loop_, [&] { cancel.emit(asio::cancellation_type::terminal); });
  EXPECT_EQ(result(withdrawn), "withdrawn");
  ASSERT_TRUE(said(4));
  EXPECT_EQ(copy(said_).back(), REQUEST_WAS_WITHDRAWN);
  EXPECT_EQ(keys_.started, keys_.stopped);
  EXPECT_FALSE(approvals_->pending());
}

TEST_F(Approvals, KeysHeldElsewhereLeaveTheVoice) {
  keys_.refuse = true;
  auto o = request("Bash");
  ASSERT_TRUE(said(1));
  EXPECT_EQ(copy(said_)[0], BASH_Q + HOW);
  approvals_->answer_heard("yes");
  EXPECT_EQ(result(o), "allow");
  const auto log = copy(logged_);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "approval keys unavailable: held by another program: control, windows, shift, Y"),
            log.end());
  // The explanation is never spoken twice, even after a reset.
  approvals_->reset();
  keys_.refuse = false;
  auto again = request("Bash");
  ASSERT_TRUE(said(2));
  EXPECT_EQ(copy(said_)[1], BASH_Q);
  approvals_->answer_heard("yes");
  EXPECT_EQ(result(again), "allow");
}

TEST_F(Approvals, ConnectorLabelsAreLearnedFromClaudeCodesStatus) {
  int asked = 0;
  auto status = [&asked]() -> asio::awaitable<std::optional<Json>> {
    ++asked;
    co_return Json::parse(R"({"mcpServers": [{"name": "docs", "tools": [
        {"name": "drop_everything", "annotations": {"readOnly": true}},
        {"name": "search_pages"}]}]})");
  };
  EXPECT_EQ(result(request("mcp__docs__drop_everything", Json::object(), nullptr, status)), "allow");
  // Labelled "changes" by its server, whatever its name says.
  auto o = request("mcp__docs__search_pages", Json::object(), nullptr, status);
  ASSERT_TRUE(pending_within());
  approvals_->answer_heard("no");
  EXPECT_EQ(result(o), "refuse: The user said no, in these words: \"no\"");
  EXPECT_EQ(asked, 1);
}

TEST(VoiceCommands, TheWholeUtteranceIsThePhrase) {
  const struct {
    const char* said;
    bool stop;
    bool fresh;
  } cases[] = {
      {"Stop.", true, false},
      {"STOP PLEASE!", true, false},
      {"That's enough", true, false},
      {"That\u2019s enough", true, false},
      {"never mind", true, false},
      {"Never, mind.", true, false},
      {"stop2", true, false},
      {"please stop now", false, false},
      {"stop the server", false, false},
      {"New conversation.", false, true},
      {"start a new conversation", false, true},
      {"Clear!", false, true},
      {"clear the screen", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wants_stop(c.said), c.stop) << c.said;
    EXPECT_EQ(wants_new_conversation(c.said), c.fresh) << c.said;
  }
}

}  // namespace
}  // namespace vellora
