// Windows: SendInput and the window facts around it, and forcing the foreground.
#include "platform/input.h"

#include <windows.h>

#include "platform/foreground.h"

namespace vellora::platform::input {
namespace {

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

INPUT to_input(const Record& r) {
  INPUT in{};
  if (r.type == KEYBOARD) {
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = r.vk;
    in.ki.wScan = r.scan;
    in.ki.dwFlags = r.flags;
  } else {
    in.type = INPUT_MOUSE;
    in.mi.dx = r.dx;
    in.mi.dy = r.dy;
    in.mi.mouseData = r.data;
    in.mi.dwFlags = r.flags;
  }
  return in;
}

std::string failed(const char* call) { return std::string(call) + " failed (" + std::to_string(GetLastError()) + ")"; }

// Joins this thread's input to another thread's for as long as it lives.
class AttachedInput {
 public:
  AttachedInput(DWORD own, DWORD other) : own_(own), other_(other) {
    attached_ = AttachThreadInput(own_, other_, TRUE) != FALSE;
  }
  ~AttachedInput() {
    if (attached_) AttachThreadInput(own_, other_, FALSE);
  }
  AttachedInput(const AttachedInput&) = delete;
  AttachedInput& operator=(const AttachedInput&) = delete;
  bool attached() const { return attached_; }

 private:
  DWORD own_;
  DWORD other_;
  bool attached_ = false;
};

}  // namespace

std::size_t send(const std::vector<Record>& batch) {
  if (batch.empty()) return 0;
  std::vector<INPUT> inputs;
  inputs.reserve(batch.size());
  for (const Record& r : batch) inputs.push_back(to_input(r));
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool key_down(int vk) { return (static_cast<unsigned short>(GetAsyncKeyState(vk)) & 0x8000u) != 0; }

int layout_key(char16_t unit) { return VkKeyScanW(static_cast<WCHAR>(unit)); }

unsigned extended_scan(int vk) { return MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC_EX); }

ScreenArea virtual_screen() {
  return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
          GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

int drag_threshold() {
  const int x = GetSystemMetrics(SM_CXDRAG);
  const int y = GetSystemMetrics(SM_CYDRAG);
  return x > y ? x : y;
}

std::optional<GuiThread> gui_thread(WindowHandle window) {
  if (window == NO_WINDOW) return std::nullopt;
  const DWORD thread = GetWindowThreadProcessId(hwnd(window), nullptr);
  if (!thread) return std::nullopt;
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(thread, &info)) return std::nullopt;
  return GuiThread{handle(info.hwndFocus), handle(info.hwndCaret), static_cast<int>(info.rcCaret.left),
                   static_cast<int>(info.rcCaret.top)};
}

WindowHandle window_at(int x, int y) { return handle(WindowFromPoint(POINT{x, y})); }

std::optional<std::uint32_t> window_style(WindowHandle window) {
  if (window == NO_WINDOW || !IsWindow(hwnd(window))) return std::nullopt;
  SetLastError(0);
  const LONG_PTR style = GetWindowLongPtrW(hwnd(window), GWL_STYLE);
  if (style == 0 && GetLastError() != 0) return std::nullopt;
  return static_cast<std::uint32_t>(style);
}

Forced force_foreground(WindowHandle window) {
  Forced forced;
  HWND w = hwnd(window);
  if (IsIconic(w)) {
    ShowWindow(w, SW_RESTORE);
    forced.restored = true;
  }
  DWORD target_pid = 0;
  GetWindowThreadProcessId(w, &target_pid);
  // The right goes to the target's own process, never to every process.
  forced.granted = target_pid != 0 && allow_set_foreground(static_cast<int>(target_pid));
  if (target_pid != 0 && !forced.granted) forced.refused.push_back(failed("AllowSetForegroundWindow"));
  HWND front = GetForegroundWindow();
  forced.front_before = handle(front);
  DWORD front_pid = 0;
  const DWORD front_thread = front ? GetWindowThreadProcessId(front, &front_pid) : 0;
  if (!front || front_pid != GetCurrentProcessId()) {
    const std::vector<Record> tap = {
        {KEYBOARD, VKEY_MENU, 0, 0, 0, 0, 0},
        {KEYBOARD, VKEY_UNASSIGNED, 0, 0, 0, 0, 0},
        {KEYBOARD, VKEY_UNASSIGNED, 0, 0, 0, 0, KEY_UP},
        {KEYBOARD, VKEY_MENU, 0, 0, 0, 0, KEY_UP},
    };
    forced.tapped = send(tap) == tap.size();
  }
  const DWORD own_thread = GetCurrentThreadId();
  forced.hung = front && IsHungAppWindow(front);
  std::optional<AttachedInput> joined;
  if (front_thread && front_thread != own_thread && !forced.hung) {
    joined.emplace(own_thread, front_thread);
    forced.attached = joined->attached();
  }
  if (!SetForegroundWindow(w)) forced.refused.push_back(failed("SetForegroundWindow"));
  if (!BringWindowToTop(w)) forced.refused.push_back(failed("BringWindowToTop"));
  if (!SetActiveWindow(w)) forced.refused.push_back(failed("SetActiveWindow"));
  return forced;  // the attachment, if any, ends with `joined`
}

}  // namespace vellora::platform::input
