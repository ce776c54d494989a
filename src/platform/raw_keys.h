// The keyboard as the system reports it to a window that asked for raw input from any
// application: every key going down or up, observed after the fact and never consumed, so
// the application in front still gets it. Keys that software injected are left out.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vellora::platform {

class RawKeyWatch {
 public:
  virtual ~RawKeyWatch() = default;
  // Starts the watcher's thread and returns once it watches: nothing then, else the
  // system's error number, with the thread ended. `on_key` receives each physical key's
  // virtual key and whether it went down, on that thread.
  virtual std::optional<unsigned long> start(std::function<void(unsigned virtual_key, bool down)> on_key) = 0;
  // Ends the watch and waits up to 2 seconds for the thread; true when it has ended. Safe
  // to call any number of times, and on a watch that never started.
  virtual bool stop() = 0;
};

// A watch whose thread is named `name`.
std::unique_ptr<RawKeyWatch> make_raw_key_watch(std::string name);

}  // namespace vellora::platform
