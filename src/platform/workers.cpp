#include "platform/workers.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

#include <asio/execution_context.hpp>
#include <asio/post.hpp>

#include "platform/thread_name.h"

namespace vellora::platform::workers {

namespace {

struct Worker {
  std::thread thread;
  bool waited = true;
  bool done = false;
};

// Never destroyed: a worker still running at the end of the process must not meet the
// destructor of the list that holds its thread.
struct Registry {
  std::mutex mutex;
  std::condition_variable changed;
  std::list<Worker> workers;
  std::size_t live = 0;    // every running worker
  std::size_t waited = 0;  // those of them that shutdown waits for
  std::function<void(const std::string&, const std::string&)> reporter;

  // Joins the workers that have finished. Called with the lock held.
  void reap() {
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->done) {
        if (it->thread.joinable()) it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
  }
};

Registry& registry() {
  static auto* r = new Registry();
  return *r;
}

void report(const std::string& name, const std::string& what) {
  std::function<void(const std::string&, const std::string&)> reporter;
  {
    std::lock_guard lock(registry().mutex);
    reporter = registry().reporter;
  }
  if (!reporter) return;
  try {
    reporter(name, what);
  } catch (...) {
  }
}

// The mailbox lives as an Asio service of its loop's context: the context shuts its
// services down before it goes, and from then on the mailbox drops what it is given.
class LoopMailbox : public Mailbox {
 public:
  explicit LoopMailbox(asio::any_io_executor executor) : executor_(std::move(executor)) {}
  bool post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    asio::post(executor_, [work = std::move(work)] {
      try {
        work();
      } catch (...) {
      }
    });
    return true;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    executor_ = asio::any_io_executor();
  }

 private:
  std::mutex mutex_;
  bool closed_ = false;
  asio::any_io_executor executor_;
};

class MailboxService : public asio::execution_context::service {
 public:
  using key_type = MailboxService;
  static inline asio::execution_context::id id;

  explicit MailboxService(asio::execution_context& context) : service(context) {}
  ~MailboxService() override { close(); }

  std::shared_ptr<LoopMailbox> get(const asio::any_io_executor& executor) {
    std::lock_guard lock(mutex_);
    if (!mailbox_) mailbox_ = std::make_shared<LoopMailbox>(executor);
    return mailbox_;
  }

 private:
  void shutdown() override { close(); }
  void close() {
    std::lock_guard lock(mutex_);
    if (mailbox_) mailbox_->close();
  }

  std::mutex mutex_;
  std::shared_ptr<LoopMailbox> mailbox_;
};

}  // namespace

void start(std::string name, std::function<void()> work, Lasts lasts) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.reap();
  Worker& w = r.workers.emplace_back();
  w.waited = lasts == Lasts::until_done;
  ++r.live;
  if (w.waited) ++r.waited;
  auto run = [&r, &w, name = std::move(name), work = std::move(work)]() mutable {
    platform::name_this_thread(name);
    try {
      work();
    } catch (const std::exception& e) {
      report(name, e.what());
    } catch (...) {
      report(name, "an unknown failure");
    }
    work = nullptr;  // what the work held goes before the worker counts as done
    {
      std::lock_guard done_lock(r.mutex);
      w.done = true;
      --r.live;
      if (w.waited) --r.waited;
    }
    r.changed.notify_all();
  };
  try {
    w.thread = std::thread(std::move(run));
  } catch (...) {
    // No thread could be made (the system is out of threads or memory): nothing runs, the
    // counts are as before, and the caller hears of it.
    --r.live;
    if (w.waited) --r.waited;
    r.workers.pop_back();
    throw;
  }
}

struct Joined::State {
  std::mutex mutex;
  std::condition_variable ended_signal;
  bool ended = false;
};

Joined& Joined::operator=(Joined&& other) noexcept {
  if (this != &other) {
    join();
    state_ = std::move(other.state_);
  }
  return *this;
}

void Joined::join() {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->ended_signal.wait(lock, [this] { return state_->ended; });
  lock.unlock();
  state_.reset();
}

Joined start_joined(std::string name, std::function<void()> work, Lasts lasts) {
  auto state = std::make_shared<Joined::State>();
  start(
      std::move(name),
      [state, work = std::move(work)]() mutable {
        // Marked ended however the work leaves, and only once what it held has gone.
        struct Ended {
          Joined::State& state;
          std::function<void()>& work;
          ~Ended() {
            work = nullptr;
            std::lock_guard lock(state.mutex);
            state.ended = true;
            state.ended_signal.notify_all();
          }
        } ended{*state, work};
        work();
      },
      lasts);
  Joined joined;
  joined.state_ = std::move(state);
  return joined;
}

std::size_t wait_all(std::chrono::milliseconds bound) {
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  r.changed.wait_for(lock, bound, [&] { return r.waited == 0; });
  r.reap();
  return r.waited;
}

std::size_t running() {
  std::lock_guard lock(registry().mutex);
  return registry().live;
}

void set_failure_reporter(std::function<void(const std::string& name, const std::string& what)> reporter) {
  std::lock_guard lock(registry().mutex);
  registry().reporter = std::move(reporter);
}

void end_process_if_busy(int status) {
  if (running() == 0) return;
  std::fflush(nullptr);
  std::_Exit(status);
}

std::shared_ptr<Mailbox> mailbox_of(const asio::any_io_executor& executor) {
  auto& context = asio::query(executor, asio::execution::context);
  return asio::use_service<MailboxService>(context).get(executor);
}

}  // namespace vellora::platform::workers
