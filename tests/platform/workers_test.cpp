// The workers: named threads that catch what their work throws, the shutdown wait, and the
// way back into an Asio loop that drops what arrives after the loop has gone.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "platform/workers.h"

using namespace std::chrono_literals;
namespace workers = vellora::platform::workers;

namespace {

// The names of this process's threads, where the system shows them: Linux's /proc. (Under
// Wine 10 a Windows program sees the Linux /proc too, with Wine's own thread names in it.)
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
#ifndef __linux__
  return names;
#endif
  if (!std::filesystem::exists("/proc/self/task")) return names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

}  // namespace

TEST(Workers, NamedCaughtAndWaitedFor) {
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> failures;
  workers::set_failure_reporter([&](const std::string& name, const std::string& what) {
    std::lock_guard lock(m);
    failures.emplace_back(name, what);
  });
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<std::vector<std::string>> seen;
  workers::start("named-worker", [&, released] {
    seen.set_value(thread_names());
    released.wait();
  });
  workers::start("failing-worker", [] { throw std::runtime_error("it broke"); });
  const auto names = seen.get_future().get();
  if (!names.empty()) {
    EXPECT_NE(std::find(names.begin(), names.end(), "named-worker"), names.end());
  }
  // One worker still holds: the wait gives up at its bound and says so.
  EXPECT_EQ(workers::wait_all(100ms), 1u);
  release.set_value();
  EXPECT_EQ(workers::wait_all(10s), 0u);
  EXPECT_EQ(workers::running(), 0u);
  std::lock_guard lock(m);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], (std::pair<std::string, std::string>{"failing-worker", "it broke"}));
  workers::set_failure_reporter(nullptr);
}

TEST(Workers, AWatcherIsNotWaitedForButCounts) {
  std::promise<void> release;
  auto released = release.get_future().share();
  workers::start(
      "watcher", [released] { released.wait(); }, workers::Lasts::until_process_end);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(workers::wait_all(5s), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(workers::running(), 1u);  // the process would end at once under it
  release.set_value();
  for (int i = 0; i < 200 && workers::running() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(workers::running(), 0u);
}

// A joined worker is waited for by its starter alone: join returns only once the work has
// ended and what it held is gone, however it ended, and the handle joins as it goes.
TEST(Workers, AJoinedWorkerIsWaitedForUntilWhatItHeldIsGone) {
  struct Held {
    std::atomic<bool>& gone;
    ~Held() {
      std::this_thread::sleep_for(20ms);  // a slow release must still come first
      gone = true;
    }
  };
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "the work throws" : "the work returns");
    std::atomic<bool> gone{false};
    std::promise<void> release;
    auto released = release.get_future().share();
    auto held = std::make_shared<Held>(gone);
    auto joined = workers::start_joined("joined-worker", [held = std::move(held), released, throws] {
      released.wait();
      if (throws) throw std::runtime_error("it broke");
    });
    EXPECT_TRUE(joined.joinable());
    release.set_value();
    joined.join();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(joined.joinable());
    joined.join();  // a second join is nothing
  }
  // Going out of scope joins: the work may use its starter's locals.
  int seen = 0;
  {
    auto joined = workers::start_joined("joined-worker", [&seen] {
      std::this_thread::sleep_for(20ms);
      seen = 1;
    });
  }
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(workers::wait_all(10s), 0u);
}

TEST(Workers, OffLoopBringsTheResultOrTheFailureBackToTheLoop) {
  asio::io_context io;
  std::optional<int> value;
  std::string failure;
  std::thread::id resumed_on;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        value = co_await workers::off_loop<int>("adder", [] { return 40 + 2; });
        try {
          co_await workers::off_loop<int>("thrower", []() -> int { throw std::runtime_error("no sum"); });
        } catch (const std::exception& e) {
          failure = e.what();
        }
        resumed_on = std::this_thread::get_id();
      },
      asio::detached);
  io.run();
  EXPECT_EQ(value, 42);
  EXPECT_EQ(failure, "no sum");
  EXPECT_EQ(resumed_on, std::this_thread::get_id());
  EXPECT_EQ(workers::wait_all(10s), 0u);
}

// A value delivered after the loop has gone is dropped, never run against the freed loop;
// the first of two deliveries wins.
TEST(Workers, DeliveriesReachOnlyALiveLoop) {
  std::optional<workers::Delivery<int>> kept;
  std::optional<int> got;
  {
    auto io = std::make_unique<asio::io_context>();
    asio::co_spawn(
        *io,
        [&]() -> asio::awaitable<void> {
          auto d = co_await workers::Delivery<int>::make();
          kept = d;
          std::thread([d] {
            d.deliver(1);
            d.deliver(2);
          }).join();
          got = co_await d.wait();
        },
        asio::detached);
    io->run();
    EXPECT_EQ(got, 1);

    // A second delivery made on a loop that then goes away with the coroutine still waiting.
    asio::co_spawn(
        *io,
        [&]() -> asio::awaitable<void> {
          kept = co_await workers::Delivery<int>::make();
          got = co_await kept->wait();
        },
        asio::detached);
    io->restart();
    io->run_for(50ms);
    got.reset();
  }  // the loop is destroyed here, its waiting coroutine with it
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->deliver(7));
  EXPECT_FALSE(got);
}
