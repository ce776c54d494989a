// Closing another process's windows on the X display as a window manager does when the
// user closes one (the window's own close, not a kill).
#pragma once

namespace vellora::test {

// Asks every viewable top-level window of process `pid` on this display to close; answers
// how many were asked.
int ask_windows_to_close(int pid);

}  // namespace vellora::test
