// Linux: the shared state of a simulated watcher's thread (hot keys, the raw keyboard):
// asking it to end, and waiting a bounded time until it has.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vellora::platform {

struct WatchLoop {
  std::mutex mutex;
  std::condition_variable changed;
  bool quit = false;
  bool ended = false;

  // On the watcher's thread, last.
  void report_ended() {
    std::lock_guard lock(mutex);
    ended = true;
    changed.notify_all();
  }
  // Asks the thread to end and waits up to 2 seconds; true when it has ended.
  bool stop() {
    std::unique_lock lock(mutex);
    quit = true;
    changed.notify_all();
    return changed.wait_for(lock, std::chrono::seconds(2), [&] { return ended; });
  }
};

}  // namespace vellora::platform
