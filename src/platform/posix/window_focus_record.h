// Linux: the recorder behind platform/window_focus.h. Windows of other processes are the
// simulated desktop's (platform/posix/simulated_desktop.h) given an owner process here;
// every other handle counts as one of this process's own windows. One recorder per
// process, safe from any thread.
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
// Forgets everything arranged and recorded.
void reset();

}  // namespace vellora::platform::recorded
