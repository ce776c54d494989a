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
// Whether `window` holds a document control (false unless told).
void set_has_document(WindowHandle window, bool has);
// What `focused_control` answers (nothing unless told).
void set_focused_control(std::optional<std::string> text);

// The windows brought forward and those whose document was focused, oldest first.
std::vector<WindowHandle> fronted();
std::vector<WindowHandle> documents_focused();

// Forgets everything arranged and recorded.
void reset();

}  // namespace vellora::platform::recorded
