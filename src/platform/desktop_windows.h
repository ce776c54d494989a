// How the desktop's windows relate: whether one is visible, whether the desktop window
// manager has cloaked it, its owner and its root ancestor, and which window is in front.
// Each call answers at once and never fails its caller. On Linux the desktop is a
// simulated one that tests arrange (platform/posix/simulated_desktop.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Whether the handle names a window that exists now.
bool is_window(WindowHandle window);

// The top-level windows in the order the system enumerates them: top to bottom of the
// stacking order, so the window in front comes first.
std::vector<WindowHandle> top_level_windows();

// Every window inside `window` (its children and theirs), in enumeration order.
std::vector<WindowHandle> child_windows(WindowHandle window);

// The first direct child window of `window` whose class is `class_name`, or NO_WINDOW.
WindowHandle child_of_class(WindowHandle window, const std::string& class_name);

// The first top-level window of the class, or NO_WINDOW.
WindowHandle top_level_of_class(const std::string& class_name);

// The id of the process that owns the window, or 0 when it cannot be read.
unsigned long window_process_id(WindowHandle window);

// The full path of the process's executable, as the system gives it (opened with the
// query-limited right and closed again), or "" when it cannot be read.
std::string process_path(unsigned long pid);

// Clicks a classic push button window by message, waiting at most a second for it (a
// button that opens a modal dialog answers only when the dialog closes); false when the
// message could not be sent at all.
bool send_button_click(WindowHandle button);

// Whether this process is DPI aware; true when that cannot be asked.
bool process_dpi_aware();

}  // namespace vellora::platform
