// Bringing a window to the front under Wine: a window whose own dialog is in front counts
// as in front, but bringing it forward ends only with the window itself in front.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/foreground.h"

using namespace vellora;

namespace {

HWND make_window(HWND owner, const wchar_t* title) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelloraForegroundTest";
    RegisterClassW(&wc);
    registered = true;
  }
  HWND w = CreateWindowExW(0, L"VelloraForegroundTest", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                           owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  return w;
}

void pump_messages() {
  MSG msg;
  for (int i = 0; i < 50; ++i) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
}

platform::WindowHandle handle(HWND w) { return reinterpret_cast<platform::WindowHandle>(w); }

}  // namespace

TEST(Foreground, AnOwnedWindowInFrontIsNotTheWindowArriving) {
  HWND main = make_window(nullptr, L"main");
  HWND dialog = make_window(main, L"owned");
  ASSERT_TRUE(main && dialog);
  SetForegroundWindow(dialog);
  pump_messages();
  if (GetForegroundWindow() != dialog) GTEST_SKIP() << "this desktop gives no window the foreground";
  EXPECT_TRUE(platform::in_front(handle(main))) << "one of its dialogs is in front";
  EXPECT_TRUE(platform::in_front(handle(dialog)));
  EXPECT_TRUE(platform::bring_forward(handle(main)));
  EXPECT_EQ(GetForegroundWindow(), main) << "the window itself, not its dialog";
  EXPECT_FALSE(platform::in_front(handle(dialog)));

  // A window that has gone is never brought forward.
  DestroyWindow(dialog);
  DestroyWindow(main);
  EXPECT_FALSE(platform::bring_forward(handle(main)));
}
