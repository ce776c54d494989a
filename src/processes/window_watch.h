// Tells the background process when the set of the user's other program processes
// changes, by waiting on the processes themselves (a crash is seen as fast as a close).
// New processes cannot be waited on before they exist: rearm() makes it look again.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/worker_threads.h"

namespace vellora::platform {
class ProcessWaiter;
}

namespace vellora {

class WindowWatch {
 public:
  // How long to wait before looking again when a listed process could not be opened.
  static constexpr std::chrono::milliseconds RETRY{1000};

  // `on_change` runs on the watching thread whenever the listed process ids differ from
  // the last look (never at the first); `list` lists the processes (the peer pipe's find
  // unless a test gives another).
  explicit WindowWatch(std::function<void()> on_change, std::function<std::vector<int>()> list = nullptr);
  ~WindowWatch();  // stops the thread and waits for it
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // Starts the thread "window-watch", only when the wake-up could be made.
  void start();
  // The set may have grown: look again.
  void rearm();
  // Ends the thread at its next turn, without a further on_change.
  void stop();

 private:
  void run();

  std::function<void()> on_change_;
  std::function<std::vector<int>()> list_;
  std::unique_ptr<platform::ProcessWaiter> waiter_;
  std::atomic<bool> stop_{false};
  platform::workers::Joined thread_;
};

}  // namespace vellora
