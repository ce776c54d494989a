// Linux: no foreground right to hand over; grants are recorded for tests.
#include "platform/foreground.h"

#include <mutex>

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

}  // namespace vellora::platform
