// Windows: the window manager's own answers, and the desktop window manager's cloaked
// attribute.
#include "platform/desktop_windows.h"
#include "platform/win32/wide.h"

#include <windows.h>
#include <dwmapi.h>

#include <vector>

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

bool is_window(WindowHandle window) { return window != NO_WINDOW && IsWindow(hwnd(window)) != FALSE; }

namespace {

BOOL CALLBACK collect_window(HWND window, LPARAM into) {
  reinterpret_cast<std::vector<WindowHandle>*>(into)->push_back(handle(window));
  return TRUE;
}

}  // namespace

std::vector<WindowHandle> top_level_windows() {
  std::vector<WindowHandle> out;
  EnumWindows(collect_window, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::vector<WindowHandle> child_windows(WindowHandle window) {
  std::vector<WindowHandle> out;
  if (window != NO_WINDOW) EnumChildWindows(hwnd(window), collect_window, reinterpret_cast<LPARAM>(&out));
  return out;
}

WindowHandle child_of_class(WindowHandle window, const std::string& class_name) {
  if (window == NO_WINDOW) return NO_WINDOW;
  return handle(FindWindowExW(hwnd(window), nullptr, widen(class_name).c_str(), nullptr));
}

WindowHandle top_level_of_class(const std::string& class_name) {
  return handle(FindWindowW(widen(class_name).c_str(), nullptr));
}

unsigned long window_process_id(WindowHandle window) {
  DWORD pid = 0;
  if (window == NO_WINDOW || !GetWindowThreadProcessId(hwnd(window), &pid)) return 0;
  return pid;
}

std::string process_path(unsigned long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return {};
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  const BOOL ok = QueryFullProcessImageNameW(process, 0, path.data(), &size);
  CloseHandle(process);
  if (!ok) return {};
  path.resize(size);
  return narrow(path);
}

bool send_button_click(WindowHandle button) {
  constexpr UINT CLICK = 245;  // BM_CLICK
  DWORD_PTR answer = 0;
  SetLastError(0);
  const LRESULT sent = SendMessageTimeoutW(hwnd(button), CLICK, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer);
  // A time-out still clicked: the button's handler is running a modal dialog.
  return sent != 0 || GetLastError() == ERROR_TIMEOUT || GetLastError() == 0;
}

bool process_dpi_aware() {
  using Aware = BOOL(WINAPI*)();
  HMODULE user = GetModuleHandleW(L"user32.dll");
  const auto aware =
      user ? reinterpret_cast<Aware>(reinterpret_cast<void*>(GetProcAddress(user, "IsProcessDPIAware"))) : nullptr;
  return !aware || aware() != FALSE;
}

}  // namespace vellora::platform
