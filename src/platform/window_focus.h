// The two facts the sign-in watches about the browser's window: whether it still exists
// and which process owns it. Bringing a window forward is Self Drive's
// (selfdrive/native_channel.h); what has focus is read through Self Drive's readings. On
// Linux the facts are recorded for tests to arrange (platform/posix/window_focus_record.h).
#pragma once

#include <optional>
#include <string>

#include "platform/desktop_windows.h"

namespace vellora::platform {

// Whether `window` is a window that still exists.
bool window_exists(WindowHandle window);

// The id of the process that owns `window`, or nothing when it does not exist.
std::optional<unsigned long> window_process(WindowHandle window);

}  // namespace vellora::platform
