// Work posted "to the GUI thread" from other threads, queued for the test's own thread to
// run, which stands for the GUI thread.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "window_logic/main_window/remote_control.h"

namespace vellora::test {

// The test thread's queue of work posted "to the GUI thread".
class GuiQueue {
 public:
  GuiPoster poster() {
    return [this](std::function<void()> work) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    };
  }
  // Runs what is queued until `done` holds (or a generous while passes).
  template <class Done>
  bool run_until(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
          work = std::move(queue_.front());
          queue_.pop_front();
        }
      }
      if (work) {
        work();
        ++ran_;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return true;
  }
  // How many pieces of work have run.
  std::size_t ran() const { return ran_; }

 private:
  std::size_t ran_ = 0;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace vellora::test
