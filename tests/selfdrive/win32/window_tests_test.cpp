// The window tests on real windows of this process (under Wine in the build's tests), and
// bringing one of them forward.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "selfdrive/native_channel.h"
#include "selfdrive/window_tests.h"

namespace vellora::selfdrive {
namespace {

WindowHandle handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

// Windows of one test, destroyed at its end.
class RealWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelloraWindowTests";
    RegisterClassW(&wc);
  }
  void TearDown() override {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) DestroyWindow(*it);
  }
  HWND make(DWORD style, HWND parent_or_owner, bool show = true) {
    HWND w = CreateWindowExW(0, L"VelloraWindowTests", L"window test", style, 10, 10, 200, 150, parent_or_owner,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(w, nullptr);
    if (w) made_.push_back(w);
    if (w && show) ShowWindow(w, SW_SHOWNORMAL);
    pump();
    return w;
  }
  static void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // Waits (pumping messages) until `done` holds, for at most ten seconds.
  static bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  std::vector<HWND> made_;
};

TEST_F(RealWindows, ShownAndMinimisedWindowsAreOnScreenHiddenOnesNot) {
  HWND shown = make(WS_OVERLAPPEDWINDOW, nullptr);
  HWND hidden = make(WS_OVERLAPPEDWINDOW, nullptr, false);
  HWND minimised = make(WS_OVERLAPPEDWINDOW, nullptr);
  ShowWindow(minimised, SW_MINIMIZE);
  pump();
  EXPECT_TRUE(on_screen(handle(shown)));
  EXPECT_FALSE(on_screen(handle(hidden)));
  EXPECT_TRUE(IsIconic(minimised));
  EXPECT_TRUE(on_screen(handle(minimised)));
  ShowWindow(shown, SW_HIDE);
  EXPECT_FALSE(on_screen(handle(shown)));
  EXPECT_FALSE(on_screen(0));
}

TEST_F(RealWindows, DialogsAndMessageBoxesBelongToTheTargetThroughTheirOwners) {
  // Ownership does not depend on showing the windows.
  HWND target = make(WS_OVERLAPPEDWINDOW, nullptr, false);
  HWND child = make(WS_CHILD, target, false);
  HWND dialog = make(WS_POPUP | WS_CAPTION, target, false);
  HWND inner = make(WS_POPUP | WS_CAPTION, dialog, false);
  HWND message_box = make(WS_POPUP | WS_CAPTION, child, false);
  HWND stranger = make(WS_OVERLAPPEDWINDOW, nullptr, false);
  EXPECT_TRUE(owned_by(handle(dialog), handle(target)));
  EXPECT_TRUE(owned_by(handle(inner), handle(target))) << "owned through the chain";
  EXPECT_TRUE(owned_by(handle(message_box), handle(target))) << "owned by a child window of the target";
  EXPECT_FALSE(owned_by(handle(stranger), handle(target))) << "no owner";
  EXPECT_FALSE(owned_by(handle(target), handle(target)));
  EXPECT_FALSE(owned_by(0, handle(target)));
  EXPECT_FALSE(owned_by(handle(dialog), handle(stranger)));
}

TEST_F(RealWindows, TheTargetIsInFrontWhenItOrItsDialogHasTheForeground) {
  HWND target = make(WS_OVERLAPPEDWINDOW, nullptr);
  HWND dialog = make(WS_POPUP | WS_CAPTION, target);
  HWND other = make(WS_OVERLAPPEDWINDOW, nullptr);
  SetForegroundWindow(dialog);
  if (!eventually([&] { return GetForegroundWindow() == dialog; })) GTEST_SKIP() << "the foreground cannot be set here";
  EXPECT_TRUE(in_front(handle(target)));
  EXPECT_FALSE(in_front(handle(other)));
  SetForegroundWindow(other);
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == other; }));
  EXPECT_FALSE(in_front(handle(target)));
  EXPECT_TRUE(in_front(handle(other)));
  EXPECT_FALSE(in_front(0));
}

TEST_F(RealWindows, BringingForwardEndsOnlyWithTheWindowItselfInFront) {
  HWND target = make(WS_OVERLAPPEDWINDOW, nullptr);
  HWND dialog = make(WS_POPUP | WS_CAPTION, target);
  SetForegroundWindow(dialog);
  if (!eventually([&] { return GetForegroundWindow() == dialog; })) GTEST_SKIP() << "the foreground cannot be set here";
  EXPECT_TRUE(bring_forward(handle(target)));
  EXPECT_EQ(GetForegroundWindow(), target) << "the window itself, not its dialog";
  EXPECT_FALSE(in_front(handle(dialog)));

  // A window that has gone is never brought forward.
  DestroyWindow(dialog);
  DestroyWindow(target);
  made_.clear();
  EXPECT_FALSE(bring_forward(handle(target)));
}

}  // namespace
}  // namespace vellora::selfdrive
