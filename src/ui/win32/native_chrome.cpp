#include <windows.h>
#include <dwmapi.h>
#include <uxtheme.h>

#include <wx/iconbndl.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "platform/registry.h"
#include "platform/win32/proc.h"
#include "ui/native_chrome.h"

namespace vellora::ui::native {
namespace {
using platform::proc;
using platform::system_library;

// The dark title bar's attribute before Windows 10 version 2004 gave it its published number.
constexpr DWORD OLD_IMMERSIVE_DARK_MODE = 19;

// The Windows build number, from ntdll (GetVersionEx answers what the manifest allows).
DWORD build_number() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto get = proc<RtlGetVersionFn>(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!get || get(&info) != 0) return 0;
  return info.dwBuildNumber;
}
}  // namespace

void set_visual_style(wxWindow* window, const wchar_t* name) {
  if (!window || !window->GetHWND()) return;
  SetWindowTheme(static_cast<HWND>(window->GetHWND()), name, nullptr);
}

bool system_prefers_dark() {
  const auto light = platform::read_user_number(platform::PERSONALIZE_KEY, "AppsUseLightTheme");
  return light && *light == 0;
}

bool dark_titlebar(wxWindow* frame, bool dark) {
  try {
    if (!frame || !frame->GetHWND()) return false;
    auto hwnd = static_cast<HWND>(frame->GetHWND());
    BOOL value = dark ? 1 : 0;
    for (DWORD attribute : {static_cast<DWORD>(DWMWA_USE_IMMERSIVE_DARK_MODE), OLD_IMMERSIVE_DARK_MODE}) {
      if (DwmSetWindowAttribute(hwnd, attribute, &value, sizeof value) == S_OK) return true;
    }
  } catch (...) {
  }
  return false;
}

void set_menu_mode(bool dark) {
  if (build_number() < 18362) return;
  HMODULE uxtheme = system_library(L"uxtheme.dll");
  using SetPreferredAppModeFn = int(WINAPI*)(int);
  using FlushMenuThemesFn = void(WINAPI*)();
  auto set_mode = proc<SetPreferredAppModeFn>(uxtheme, MAKEINTRESOURCEA(135));
  auto flush = proc<FlushMenuThemesFn>(uxtheme, MAKEINTRESOURCEA(136));
  if (!set_mode || !flush) return;
  set_mode(dark ? 2 : 0);
  flush();
}

bool set_program_icon(wxWindow* frame) {
  auto* top = wxDynamicCast(frame, wxTopLevelWindow);
  if (!top) return false;
  // The icon group the program's resource script names first, which the shell shows for the
  // executable too. wx reports a missing resource in a message box, so it is looked for first.
  HMODULE program = GetModuleHandleW(nullptr);
  if (!FindResourceW(program, L"APPICON", RT_GROUP_ICON)) return false;
  wxIconBundle icons(L"APPICON", program);
  if (!icons.IsOk()) return false;
  top->SetIcons(icons);
  return true;
}

}  // namespace vellora::ui::native
