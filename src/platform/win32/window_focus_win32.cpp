// Windows: bringing a window forward against the foreground lock, and the UI Automation
// client's two readings (the first document of a window, the focused control).
#include "platform/window_focus.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace vellora::platform {
namespace {

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

constexpr int ATTEMPTS = 3;
constexpr auto WATCH = std::chrono::milliseconds(1500);
constexpr auto LOOK = std::chrono::milliseconds(30);

// Whether `window`, or a window it owns, is the one in front.
bool in_front(HWND window) {
  HWND front = GetForegroundWindow();
  for (HWND w = front; w; w = GetWindow(w, GW_OWNER))
    if (w == window) return true;
  return front && GetAncestor(front, GA_ROOTOWNER) == window;
}

// A synthetic Alt tap: the system then lets this process take the foreground.
void tap_alt() {
  INPUT keys[2] = {};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = VK_MENU;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
}

void attempt(HWND window) {
  HWND front = GetForegroundWindow();
  DWORD front_pid = 0;
  DWORD front_thread = front ? GetWindowThreadProcessId(front, &front_pid) : 0;
  if (front && front_pid != GetCurrentProcessId()) tap_alt();
  DWORD own_thread = GetCurrentThreadId();
  bool attached = front_thread && front_thread != own_thread && AttachThreadInput(own_thread, front_thread, TRUE);
  SetForegroundWindow(window);
  BringWindowToTop(window);
  SetActiveWindow(window);
  if (attached) AttachThreadInput(own_thread, front_thread, FALSE);
}

}  // namespace

bool window_exists(WindowHandle window) { return window != NO_WINDOW && IsWindow(hwnd(window)) != FALSE; }

std::optional<unsigned long> window_process(WindowHandle window) {
  if (!window_exists(window)) return std::nullopt;
  DWORD pid = 0;
  if (!GetWindowThreadProcessId(hwnd(window), &pid)) return std::nullopt;
  return pid;
}

FrontResult bring_to_front(WindowHandle window) {
  HWND w = hwnd(window);
  if (!window_exists(window)) return {false, "The window has closed."};
  if (in_front(w)) return {true, std::nullopt};
  if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
  for (int i = 0; i < ATTEMPTS; ++i) {
    attempt(w);
    auto end = std::chrono::steady_clock::now() + WATCH;
    while (std::chrono::steady_clock::now() < end) {
      if (!IsWindow(w)) return {false, "The window has closed."};
      if (in_front(w)) return {true, std::nullopt};
      std::this_thread::sleep_for(LOOK);
    }
  }
  return {false, std::nullopt};
}

}  // namespace vellora::platform
