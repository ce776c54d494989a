// Windows: the window manager's own answers, and the desktop window manager's cloaked
// attribute.
#include "platform/desktop_windows.h"
#include "platform/win32/wide.h"

#include <windows.h>
#include <dwmapi.h>

namespace vellora::platform {
namespace {

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

}  // namespace

bool window_visible(WindowHandle window) { return window != NO_WINDOW && IsWindowVisible(hwnd(window)) != FALSE; }

std::optional<std::uint32_t> window_cloak(WindowHandle window) {
  DWORD cloaked = 0;
  if (FAILED(DwmGetWindowAttribute(hwnd(window), DWMWA_CLOAKED, &cloaked, sizeof(cloaked)))) return std::nullopt;
  return static_cast<std::uint32_t>(cloaked);
}

WindowHandle window_owner(WindowHandle window) {
  return window == NO_WINDOW ? NO_WINDOW : handle(GetWindow(hwnd(window), GW_OWNER));
}

WindowHandle window_root(WindowHandle window) {
  return window == NO_WINDOW ? NO_WINDOW : handle(GetAncestor(hwnd(window), GA_ROOT));
}

WindowHandle foreground_window() { return handle(GetForegroundWindow()); }

std::string window_class_name(WindowHandle window) {
  wchar_t name[128] = {};
  const int n = GetClassNameW(hwnd(window), name, 128);
  return n > 0 ? narrow(std::wstring(name, static_cast<std::size_t>(n))) : std::string();
}

std::string window_title(WindowHandle window) {
  wchar_t title[200] = {};
  const int n = GetWindowTextW(hwnd(window), title, 200);
  return n > 0 ? narrow(std::wstring(title, static_cast<std::size_t>(n))) : std::string();
}

std::optional<ClientFrame> client_frame(WindowHandle window) {
  POINT origin{0, 0};
  RECT client{};
  if (!ClientToScreen(hwnd(window), &origin) || !GetClientRect(hwnd(window), &client)) return std::nullopt;
  return ClientFrame{origin.x, origin.y, client.right - client.left, client.bottom - client.top};
}

}  // namespace vellora::platform
