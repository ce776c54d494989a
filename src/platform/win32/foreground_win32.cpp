// Windows: AllowSetForegroundWindow for one process id, never ASFW_ANY.
#include "platform/foreground.h"

#include <windows.h>

namespace vellora::platform {

bool allow_set_foreground(int pid) {
  if (pid <= 0) return false;
  return AllowSetForegroundWindow(static_cast<DWORD>(pid)) != 0;
}

std::vector<int> recorded_foreground_grants() { return {}; }

}  // namespace vellora::platform
