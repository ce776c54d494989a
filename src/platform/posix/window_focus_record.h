// Linux: the recorder behind platform/window_focus.h. Windows of other processes are the
// simulated desktop's (platform/posix/simulated_desktop.h) given an owner process here;
// every other handle counts as one of this process's own windows. A window brought
// forward becomes the simulated desktop's window in front. One recorder per process, safe
// from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/window_focus.h"

namespace vellora::platform::recorded {

// Says that `window` belongs to process `pid`.
void set_window_process(WindowHandle window, unsigned long pid);
// Marks `window` closed: it no longer exists.
void close_window(WindowHandle window);
// Whether bringing a window forward lands (true unless told otherwise).
void set_front_lands(bool lands);

// The windows brought forward, oldest first.
std::vector<WindowHandle> fronted();

// Forgets everything arranged and recorded.
void reset();

}  // namespace vellora::platform::recorded
