// Windows: AllowSetForegroundWindow for one process id (never ASFW_ANY), and bringing a
// window to the front against the foreground lock with the input layer's forcing.
#include "platform/foreground.h"

#include "platform/input.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace vellora::platform {
namespace {

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

constexpr int ATTEMPTS = 3;
constexpr auto WATCH = std::chrono::milliseconds(1500);
constexpr auto LOOK = std::chrono::milliseconds(30);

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
    // The one forcing of the foreground, shared with Self Drive's channel: the target's own
    // process granted the right, an unassigned key tapped inside Alt, a hung window in front
    // never joined.
    input::force_foreground(window);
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
