// Windows: AllowSetForegroundWindow for one process id (never ASFW_ANY), and the forcing
// that brings a window to the front against the foreground lock.
#include "platform/foreground.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace vellora::platform {
namespace {

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

constexpr int ATTEMPTS = 3;
constexpr auto WATCH = std::chrono::milliseconds(1500);
constexpr auto LOOK = std::chrono::milliseconds(30);
// A virtual key no keyboard sends and no program binds.
constexpr WORD UNASSIGNED_KEY = 0xE8;

// Alt down, the unassigned key down and up, Alt up, as one batch: input the system counts
// as the user's last, without a bare Alt that would open a menu bar.
void tap_unassigned_key() {
  INPUT keys[4] = {};
  const WORD order[4] = {VK_MENU, UNASSIGNED_KEY, UNASSIGNED_KEY, VK_MENU};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = order[i];
    keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
  }
  SendInput(4, keys, sizeof(INPUT));
}

void force(HWND window) {
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  DWORD target_pid = 0;
  GetWindowThreadProcessId(window, &target_pid);
  if (target_pid) AllowSetForegroundWindow(target_pid);
  HWND front = GetForegroundWindow();
  DWORD front_pid = 0;
  DWORD front_thread = front ? GetWindowThreadProcessId(front, &front_pid) : 0;
  if (!front || front_pid != GetCurrentProcessId()) tap_unassigned_key();
  DWORD own_thread = GetCurrentThreadId();
  bool attached = front_thread && front_thread != own_thread && AttachThreadInput(own_thread, front_thread, TRUE);
  SetForegroundWindow(window);
  BringWindowToTop(window);
  SetActiveWindow(window);
  if (attached) AttachThreadInput(own_thread, front_thread, FALSE);
}

}  // namespace

bool allow_set_foreground(int pid) {
  if (pid <= 0) return false;
  return AllowSetForegroundWindow(static_cast<DWORD>(pid)) != 0;
}

std::vector<int> recorded_foreground_grants() { return {}; }

bool in_front(WindowHandle window) {
  HWND target = hwnd(window);
  HWND front = GetForegroundWindow();
  for (HWND w = front; w; w = GetWindow(w, GW_OWNER))
    if (w == target) return true;
  return front && GetAncestor(front, GA_ROOTOWNER) == target;
}

bool bring_forward(WindowHandle window) {
  HWND w = hwnd(window);
  for (int i = 0; i < ATTEMPTS; ++i) {
    if (!IsWindow(w)) return false;
    force(w);
    const auto end = std::chrono::steady_clock::now() + WATCH;
    while (std::chrono::steady_clock::now() < end) {
      if (!IsWindow(w)) return false;
      if (GetForegroundWindow() == w) return true;
      std::this_thread::sleep_for(LOOK);
    }
  }
  return false;
}

}  // namespace vellora::platform
