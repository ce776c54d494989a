// The workers' threads themselves: starting one, waiting for one, and the process's one
// shutdown wait. The way back into an Asio loop is in platform/workers.h; this half keeps
// Asio's system headers out of the headers that only start or hold a worker.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vellora::platform::workers {

// How long a worker may run. Work that ends by itself is waited for at shutdown; a watcher
// that waits on the outside world (a listening pipe, a child living on its own) is not, and
// the process ends under it.
enum class Lasts { until_done, until_process_end };

// Runs `work` on a new thread named `name`. What it throws is reported (see below) and
// goes no further. When no thread can be made, std::system_error is thrown here and nothing
// of `work` runs.
void start(std::string name, std::function<void()> work, Lasts lasts = Lasts::until_done);

// A worker whose starter waits for it, as for a thread of its own: `join` returns once the
// work has ended and let go of what it held, and the handle joins when it goes, so the work
// may use what its starter owns. It is a worker like any other meanwhile (named, its
// failures reported, counted by the shutdown wait). Never joined from its own work.
class Joined {
 public:
  Joined() = default;
  Joined(Joined&& other) noexcept = default;
  Joined& operator=(Joined&& other) noexcept;
  Joined(const Joined&) = delete;
  Joined& operator=(const Joined&) = delete;
  ~Joined() { join(); }

  // Started and not yet joined.
  bool joinable() const { return state_ != nullptr; }
  void join();

 private:
  struct State;
  friend Joined start_joined(std::string name, std::function<void()> work, Lasts lasts);
  std::shared_ptr<State> state_;
};

// Runs `work` as `start` does and hands back the way to wait for it.
Joined start_joined(std::string name, std::function<void()> work, Lasts lasts = Lasts::until_done);

// Waits at most `bound` for every worker that ends by itself and joins those that did;
// answers how many of them are still running.
std::size_t wait_all(std::chrono::milliseconds bound);

// How many workers of either kind are running now.
std::size_t running();

// Receives the name of a worker whose work threw, and what it threw. Set once at start-up;
// without it failures are dropped.
void set_failure_reporter(std::function<void(const std::string& name, const std::string& what)> reporter);

// Ends the process with `status` at once when any worker is still running (static
// destructors would run under it); otherwise returns, and the caller ends normally.
void end_process_if_busy(int status);

}  // namespace vellora::platform::workers
