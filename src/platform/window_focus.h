// Bringing a window to the front: the window actions the sign-in needs (the browser it
// returns to, the program's own window it comes back to); what has focus is read through
// Self Drive's readings (selfdrive/readings.h). Every call may block for seconds; call them from worker threads unless
// the caller says otherwise. On Linux the actions are recorded for tests to read and
// arrange (platform/posix/window_focus_record.h).
#pragma once

#include <optional>
#include <string>

#include "platform/desktop_windows.h"

namespace vellora::platform {

// What an attempt to bring a window forward did.
struct FrontResult {
  // The window (or one of its own dialogs) is in front now.
  bool landed = false;
  // Set when the attempt could not be made at all (no such window, the window closed): a
  // sentence. `landed` is then false.
  std::optional<std::string> error;
};

// Whether `window` is a window that still exists.
bool window_exists(WindowHandle window);

// The id of the process that owns `window`, or nothing when it does not exist.
std::optional<unsigned long> window_process(WindowHandle window);

// Brings `window` to the front against the system's foreground lock: restores it when
// minimised, then up to three attempts, each watched for 1.5 seconds. Already in front
// counts as landed. Blocks for up to about 4.5 seconds.
FrontResult bring_to_front(WindowHandle window);

}  // namespace vellora::platform
