// Three tests of how a target's windows stand: whether a window is one the user can see,
// whether it belongs to the target through its chain of owners, and whether the target
// (or a dialog it opened) is the window in front. Each answers at once and never fails.
#pragma once

#include "platform/desktop_windows.h"

namespace vellora::selfdrive {

using platform::WindowHandle;

// True when the window is visible and not cloaked by the desktop window manager (a
// suspended Store app, a window on another virtual desktop). A cloak query that cannot be
// made leaves a visible window on screen; a minimised window is on screen.
bool on_screen(WindowHandle window);

// True when `window` is owned by `target`, directly or through a chain of owned windows;
// an owner that is a child window of the target counts as the target.
bool owned_by(WindowHandle window, WindowHandle target);

// True when the window in front is the target or is owned by it.
bool in_front(WindowHandle target);

}  // namespace vellora::selfdrive
