// Linux: no foreground right to hand over; grants are recorded for tests, and the front is
// the simulated desktop's window in front.
#include "platform/foreground.h"

#include <mutex>

#include "platform/posix/simulated_desktop.h"

namespace vellora::platform {
namespace {
std::mutex grants_mutex;
std::vector<int> grants;
}  // namespace

bool allow_set_foreground(int pid) {
  std::lock_guard lock(grants_mutex);
  grants.push_back(pid);
  return true;
}

std::vector<int> recorded_foreground_grants() {
  std::lock_guard lock(grants_mutex);
  return grants;
}

bool in_front(WindowHandle window) { return window != NO_WINDOW && foreground_window() == window; }

bool bring_forward(WindowHandle window) {
  if (window == NO_WINDOW) return false;
  simulated::set_foreground(window);
  return foreground_window() == window;
}

}  // namespace vellora::platform
