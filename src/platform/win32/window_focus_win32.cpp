// Windows: bringing a window forward against the foreground lock (the forcing itself lives
// with the foreground right, platform/foreground.h), and which process owns a window.
#include "platform/window_focus.h"

#include <windows.h>

#include "platform/foreground.h"

namespace vellora::platform {
namespace {

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

}  // namespace

bool window_exists(WindowHandle window) { return window != NO_WINDOW && IsWindow(hwnd(window)) != FALSE; }

std::optional<unsigned long> window_process(WindowHandle window) {
  if (!window_exists(window)) return std::nullopt;
  DWORD pid = 0;
  if (!GetWindowThreadProcessId(hwnd(window), &pid)) return std::nullopt;
  return pid;
}

FrontResult bring_to_front(WindowHandle window) {
  if (!window_exists(window)) return {false, "The window has closed."};
  // Already in front, itself or through one of its dialogs, is a success.
  if (in_front(window)) return {true, std::nullopt};
  const bool arrived = bring_forward(window);
  if (!window_exists(window)) return {false, "The window has closed."};
  return {arrived, std::nullopt};
}

}  // namespace vellora::platform
