// Linux: the simulated desktop behind platform/desktop_windows.h, which tests arrange
// window by window. One desktop per process, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop_windows.h"

namespace vellora::platform::simulated {

// One window of the simulated desktop.
struct Window {
  WindowHandle parent = NO_WINDOW;  // set for a child window
  WindowHandle owner = NO_WINDOW;   // set for an owned top-level window
  bool visible = true;              // the window's own visible flag
  // The desktop window manager's cloaked value; nothing makes the query fail.
  std::optional<std::uint32_t> cloak = 0;
  std::string class_name = {};
  std::string title = {};
};

// Adds a window and answers its new handle.
WindowHandle add_window(const Window& window);

// Replaces what the desktop knows of a window added before.
void set_window(WindowHandle handle, const Window& window);

// Makes the window the one in front (NO_WINDOW: none is).
void set_foreground(WindowHandle handle);

// Empties the desktop.
void clear_desktop();

}  // namespace vellora::platform::simulated
