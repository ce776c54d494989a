// What one target window announces to screen readers, gathered from `start` until `stop`:
// UI Automation notifications and live-region changes from any process that owns the
// target or a window inside it (its dialogs' and hosted pages' senders included). The
// store keeps the newest 40 texts under a lock; the run drains it around every step.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop_windows.h"

namespace vellora::selfdrive {

// The most texts held, and the longest text kept, in characters.
inline constexpr int HEARD_HELD = 40;
inline constexpr int HEARD_LONGEST = 500;

class Listener {
 public:
  explicit Listener(platform::WindowHandle target);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Starts the listening thread ("selfdrive-announcements") and waits up to 5 seconds for
  // its registration; past that it logs and returns, the thread going on.
  void start();
  // Signals the thread to stop and waits up to 5 seconds for it. Once only.
  void stop();

  // Everything heard since the last take, oldest first; the store empties.
  std::vector<std::string> take();
  // `take`, once the target has had time to start speaking and to finish: up to 1 second
  // for a first text, then until 0.4 seconds after the newest, at most 3 seconds in all.
  std::vector<std::string> take_settled();

  // Stores one text as heard: white space folded, cut to 500 characters, an empty text
  // or a repeat of the newest one dropped, the oldest beyond 40 dropped.
  void hear(const std::string& text);

  // Whether a sender's process is the target's (the target window's, or a window's inside
  // it), the set worked out anew at most every 2 seconds.
  bool is_targets(unsigned long pid);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  bool started_ = false;
  bool stopped_ = false;
};

}  // namespace vellora::selfdrive
