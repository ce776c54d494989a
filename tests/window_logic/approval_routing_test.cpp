// Tool approval routing across two real threads: the engine's loop, where the permission
// handler is awaited, and a GUI thread (the test's own) that shows the "dialog".
#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <condition_variable>
#include <deque>
#include <future>
#include <thread>

#include "window_logic/background/voice_approvals.h"
#include "window_logic/main_window/approval_routing.h"

using namespace vellora;
using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The GUI thread's queue of posted work.
class GuiQueue {
 public:
  void post(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(f));
    cv_.notify_all();
  }
  // Runs posted work until `done` holds (true) or the time runs out (false).
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::function<void()> f;
      {
        std::unique_lock lock(mutex_);
        if (std::chrono::steady_clock::now() > end) return done();
        // Short waits: what the test waits for may happen on another thread.
        if (!cv_.wait_for(lock, 5ms, [&] { return !items_.empty(); })) continue;
        f = std::move(items_.front());
        items_.pop_front();
      }
      f();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> items_;
};

struct Outcome {
  std::promise<Json> promise;
  std::future<Json> future = promise.get_future();
};

class RoutingTest : public ::testing::Test {
 protected:
  RoutingTest()
      : work(asio::make_work_guard(loop)),
        router([this](std::function<void()> f) { gui.post(std::move(f)); },
               [this](ApprovalRequest& r) { return ask(r); }, [this](const std::string& s) { said.push_back(s); },
               [this] { return remote_on; }) {
    loop_thread = std::thread([this] { loop.run(); });
  }
  ~RoutingTest() override {
    work.reset();
    loop.stop();
    loop_thread.join();
  }

  // Starts the handler on the engine's loop; the outcome is its answer or "cancelled".
  std::shared_ptr<Outcome> request(const std::string& tool, asio::cancellation_signal* cancel = nullptr) {
    auto outcome = std::make_shared<Outcome>();
    asio::post(loop, [this, tool, outcome, cancel] {
      auto done = [outcome](std::exception_ptr e, engine::PermissionAnswer v) {
        outcome->promise.set_value(e ? Json("cancelled") : Json(v.allow));
      };
      auto coro = router.handle(tool, Json::object({{"command", "ls"}}), Json::object());
      if (cancel) {
        asio::co_spawn(loop, std::move(coro), asio::bind_cancellation_slot(cancel->slot(), done));
      } else {
        asio::co_spawn(loop, std::move(coro), done);
      }
    });
    return outcome;
  }

  // The "modal dialog": records the request, then runs the GUI queue (as a modal loop
  // does) until it is answered by the test or closed by a withdrawal.
  bool ask(ApprovalRequest& r) {
    asked.push_back(r.tool_name);
    bool closed = false;
    r.close_dialog = [&] { closed = true; };
    dialog_open = true;
    if (on_dialog_open) on_dialog_open();
    gui.run_until([&] { return closed || pending_answer.has_value(); });
    dialog_open = false;
    if (closed) return false;
    bool a = *pending_answer;
    pending_answer.reset();
    return a;
  }

  asio::io_context loop;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread loop_thread;
  GuiQueue gui;
  ApprovalRouter router;
  std::vector<std::string> asked, said;
  std::optional<bool> pending_answer;
  bool dialog_open = false;
  bool remote_on = false;
  std::function<void()> on_dialog_open;
};

bool ready(const std::shared_ptr<Outcome>& o) { return o->future.wait_for(0s) == std::future_status::ready; }

}  // namespace

TEST_F(RoutingTest, OnlyTheExactNamesOfOurOwnServersPassWithoutAsking) {
  router.set_own_tools({"mcp__vellora__list_projects", "mcp__vellora__open_project"});
  auto own = request("mcp__vellora__list_projects");
  ASSERT_EQ(own->future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(own->future.get(), true);
  EXPECT_TRUE(asked.empty());

  // A user's server named to look like ours is asked about like any other.
  auto lookalike = request("mcp__vellora__list_projects_and_delete");
  pending_answer = false;
  ASSERT_TRUE(gui.run_until([&] { return ready(lookalike); }));
  EXPECT_EQ(lookalike->future.get(), false);
  EXPECT_EQ(asked, std::vector<std::string>{"mcp__vellora__list_projects_and_delete"});
}

TEST_F(RoutingTest, TheDialogsAnswerReachesTheEngine) {
  for (bool allow : {true, false}) {
    auto outcome = request("Bash");
    pending_answer = allow;
    ASSERT_TRUE(gui.run_until([&] { return ready(outcome); }));
    EXPECT_EQ(outcome->future.get(), allow);
  }
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(said.empty());
}

TEST_F(RoutingTest, AWithdrawnRequestClosesItsOpenDialogAndSaysSo) {
  for (bool remote : {false, true}) {
    remote_on = remote;
    said.clear();
    asio::cancellation_signal cancel;
    auto outcome = request("Write", &cancel);
    // Withdraw once the dialog is open; the modal loop goes on running GUI work.
    on_dialog_open = [&] { asio::post(loop, [&] { cancel.emit(asio::cancellation_type::terminal); }); };
    ASSERT_TRUE(gui.run_until([&] { return ready(outcome) && !dialog_open && !said.empty(); }));
    EXPECT_EQ(outcome->future.get(), "cancelled");
    EXPECT_EQ(said, std::vector<std::string>{remote ? ANSWERED_REMOTELY : REQUEST_WITHDRAWN});
  }
}

TEST_F(RoutingTest, ARequestWithdrawnBeforeItsDialogOpensIsNeverShown) {
  asio::cancellation_signal cancel;
  std::promise<void> withdrawn;
  // The withdrawal reaches the loop before the GUI thread gets round to asking.
  auto outcome = request("Edit", &cancel);
  asio::post(loop, [&] {
    cancel.emit(asio::cancellation_type::terminal);
    withdrawn.set_value();
  });
  withdrawn.get_future().wait();
  ASSERT_EQ(outcome->future.wait_for(10s), std::future_status::ready);
  gui.run_until([] { return false; }, 200ms);  // let every posted step run
  EXPECT_EQ(outcome->future.get(), "cancelled");
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(said.empty());
}

// With the Assistant's voice standing in for the dialog: requests are put aloud and the
// spoken answer, refusal words and all, reaches the engine; the program's own tools never
// reach the voice, and with no route the dialog is asked as before.
TEST_F(RoutingTest, ARequestNobodyCanSeeIsPutAloud) {
  std::mutex mutex;
  std::vector<std::string> spoken;
  VoiceApprovalParts parts;
  parts.say = [&](const std::string& s) {
    const std::lock_guard lock(mutex);
    spoken.push_back(s);
  };
  parts.keys = [](std::function<void(std::string_view)>) -> std::unique_ptr<KeyClaim> {
    struct NoKeys final : KeyClaim {
      std::optional<std::string> start() override { return "none here"; }
      void stop() override {}
    };
    return std::make_unique<NoKeys>();
  };
  VoiceApprovals approvals(std::move(parts));
  std::atomic<bool> aloud{true};
  router.set_own_tools({"mcp__vellora__list_projects"});
  router.set_spoken([&] {
    SpokenRoute route;
    if (aloud) route.approvals = &approvals;
    return route;
  });
  const auto answer_of = [&](const std::string& tool) {
    auto promise = std::make_shared<std::promise<engine::PermissionAnswer>>();
    auto future = promise->get_future();
    asio::post(loop, [&, tool, promise] {
      asio::co_spawn(loop, router.handle(tool, Json::object(), Json::object()),
                     [promise](std::exception_ptr, engine::PermissionAnswer a) { promise->set_value(a); });
    });
    return future;
  };
  auto own = answer_of("mcp__vellora__list_projects");
  ASSERT_EQ(own.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(own.get().allow);
  auto refused = answer_of("Bash");
  for (int i = 0; i < 1000 && !approvals.pending(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(approvals.answer_heard("no, list the folder first"));
  ASSERT_EQ(refused.wait_for(10s), std::future_status::ready);
  const auto answer = refused.get();
  EXPECT_FALSE(answer.allow);
  EXPECT_EQ(answer.refusal, "The user said no, in these words: \"no, list the folder first\"");
  EXPECT_TRUE(asked.empty());
  {
    const std::lock_guard lock(mutex);
    ASSERT_FALSE(spoken.empty());
    EXPECT_EQ(spoken.front().rfind("I'd like to run a command. Shall I go ahead?", 0), 0u);
  }
  // The window in view again: the dialog.
  aloud = false;
  auto shown = request("Bash");
  pending_answer = true;
  ASSERT_TRUE(gui.run_until([&] { return ready(shown); }));
  EXPECT_EQ(shown->future.get(), true);
  EXPECT_EQ(asked, std::vector<std::string>{"Bash"});
}
