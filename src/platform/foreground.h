// The foreground right: handed from the process the user is working in to another process
// of the program. Bringing a window to the front against the system's foreground lock is
// the input layer's forcing (platform/input.h), watched by Self Drive's bring_forward.
#pragma once

#include <vector>

#include "platform/desktop_windows.h"

namespace vellora::platform {

// Lets process `pid` (and no other) set the foreground window; false when the system
// refused. On Linux, where there is no such right, the grant is only recorded.
bool allow_set_foreground(int pid);

// The process ids granted so far in this process, oldest first (Linux only; tests read it).
std::vector<int> recorded_foreground_grants();

}  // namespace vellora::platform
