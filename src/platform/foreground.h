// The foreground: the right to bring a window to the front handed from the process the
// user is working in to another process of the program, and bringing any window (the
// program's own, a browser, an application Self Drive works on) to the front against the
// system's foreground lock. The forcing blocks; call it from a worker thread unless the
// caller accepts a few seconds' wait.
#pragma once

#include <vector>

#include "platform/desktop_windows.h"

namespace vellora::platform {

// Lets process `pid` (and no other) set the foreground window; false when the system
// refused. On Linux, where there is no such right, the grant is only recorded.
bool allow_set_foreground(int pid);

// The process ids granted so far in this process, oldest first (Linux only; tests read it).
std::vector<int> recorded_foreground_grants();

// Whether `window`, or a window it owns (one of its dialogs), is the one in front.
bool in_front(WindowHandle window);

// Puts `window` in front: up to three forcing attempts, each watched for 1.5 seconds.
// True only when the foreground window is then exactly `window`: a window it owns in front
// is not the window itself arriving. Each attempt restores a minimised window, grants the
// window's own process the foreground right, and, when another process holds the front,
// taps an unassigned key inside Alt so that the system counts this process as the one the
// user used last (a bare Alt would open the menu bar of whatever has the focus).
bool bring_forward(WindowHandle window);

}  // namespace vellora::platform
