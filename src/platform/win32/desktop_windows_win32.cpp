// Windows: the window manager's own answers; the desktop window manager's cloaked
// attribute is read through dwmapi.dll, loaded from the system folder when first asked.
#include "platform/desktop_windows.h"
#include "platform/win32/wide.h"

#include <windows.h>

namespace vellora::platform {
namespace {

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

// DwmGetWindowAttribute's attribute for the cloaked state.
constexpr DWORD DWMWA_CLOAKED_ATTRIBUTE = 14;

using DwmGetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);

DwmGetWindowAttributeFn dwm_get_window_attribute() {
  static const DwmGetWindowAttributeFn fn = [] {
    HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dwm) return DwmGetWindowAttributeFn{};
    return reinterpret_cast<DwmGetWindowAttributeFn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetWindowAttribute")));
  }();
  return fn;
}

}  // namespace

bool window_visible(WindowHandle window) { return window != NO_WINDOW && IsWindowVisible(hwnd(window)) != FALSE; }

std::optional<std::uint32_t> window_cloak(WindowHandle window) {
  const DwmGetWindowAttributeFn get = dwm_get_window_attribute();
  if (!get) return std::nullopt;
  DWORD cloaked = 0;
  if (FAILED(get(hwnd(window), DWMWA_CLOAKED_ATTRIBUTE, &cloaked, sizeof(cloaked)))) return std::nullopt;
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
