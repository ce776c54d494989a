// The time Self Drive's acting waits are measured in: a clock to read and a way to wait.
// The real pace is the steady clock and the thread's own sleep; tests hand the acting code
// a pace of their own, whose waits move a manual clock at once.
#pragma once

#include <chrono>

namespace vellora::selfdrive {

using Seconds = std::chrono::duration<double>;

class Pace {
 public:
  virtual ~Pace() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(Seconds wait) = 0;

  // The seconds passed since `since`.
  double since(std::chrono::steady_clock::time_point since) { return Seconds(now() - since).count(); }
};

// The steady clock, and sleeping on the calling thread.
Pace& real_pace();

}  // namespace vellora::selfdrive
