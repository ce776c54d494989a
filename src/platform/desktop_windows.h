// How the desktop's windows relate: whether one is visible, whether the desktop window
// manager has cloaked it, its owner and its root ancestor, and which window is in front.
// Each call answers at once and never fails its caller. On Linux the desktop is a
// simulated one that tests arrange (platform/posix/simulated_desktop.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellora::platform {

// A window handle as a number; 0 is no window.
using WindowHandle = std::uintptr_t;
inline constexpr WindowHandle NO_WINDOW = 0;

// Whether the system calls the window visible (its own visible flag and its parents').
bool window_visible(WindowHandle window);

// The desktop window manager's cloaked value for the window (0 when not cloaked), or
// nothing when the desktop window manager cannot be asked or the query failed.
std::optional<std::uint32_t> window_cloak(WindowHandle window);

// The window's owner, or NO_WINDOW when it has none.
WindowHandle window_owner(WindowHandle window);

// The top-level window at the root of the window's chain of parents (the window itself
// when it is top-level), or NO_WINDOW for no window.
WindowHandle window_root(WindowHandle window);

// The window in front, or NO_WINDOW when there is none.
WindowHandle foreground_window();
// The window's class name (at most 127 characters), empty when it cannot be read.
std::string window_class_name(WindowHandle window);
// The window's title (at most 199 characters), empty when it has none.
std::string window_title(WindowHandle window);

// A client area: its top-left corner on the screen and its size.
struct ClientFrame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ClientFrame&) const = default;
};

// The window's client frame, or nothing when it cannot be read.
std::optional<ClientFrame> client_frame(WindowHandle window);

}  // namespace vellora::platform
