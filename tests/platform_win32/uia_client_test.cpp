// The UI Automation client on real windows of this process. Wine 8 registers no
// CUIAutomation class, so there the start-up failure is what can be checked; the readings
// are skipped, with the reason, wherever the client cannot be made.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "platform/uia_client.h"
#include "selfdrive/controls.h"

namespace vellora::platform {
namespace {

// The client, or the reason there is none.
std::string start_failure() {
  try {
    automation();
    return {};
  } catch (const UiaError& e) {
    return e.what();
  }
}

TEST(UiaClient, StartsOrSaysWhyNot) {
  const std::string failure = start_failure();
  if (failure.empty()) {
    EXPECT_EQ(&automation(), &automation()) << "one automation object per thread";
    UiaAutomation* other = nullptr;
    std::thread([&] { other = &automation(); }).join();
    EXPECT_NE(other, &automation()) << "each thread makes its own";
  } else {
    EXPECT_TRUE(std::regex_match(failure, std::regex("UI Automation would not start: 0x[0-9a-f]{8}"))) << failure;
    EXPECT_EQ(start_failure(), failure) << "a failed start is tried again, and fails the same way";
  }
}

class RealControls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string failure = start_failure(); !failure.empty()) {
      GTEST_SKIP() << "no UI Automation client here (" << failure << ")";
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelloraUiaTests";
    RegisterClassW(&wc);
    frame_ = CreateWindowExW(0, L"VelloraUiaTests", L"uia test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(frame_, nullptr);
    child(L"BUTTON", L"Play", BS_PUSHBUTTON, 10);
    child(L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER, 50);
    check_ = child(L"BUTTON", L"Remember me", BS_AUTOCHECKBOX, 90);
    HWND list = child(L"LISTBOX", L"", LBS_NOTIFY | WS_BORDER, 130);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"First"));
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Second"));
    pump();
  }
  void TearDown() override {
    if (frame_) DestroyWindow(frame_);
  }
  HWND child(const wchar_t* cls, const wchar_t* text, DWORD style, int y) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, y, 200, y == 130 ? 80 : 30, frame_, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }
  static void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  WindowHandle frame() const { return reinterpret_cast<WindowHandle>(frame_); }
  HWND frame_ = nullptr;
  HWND check_ = nullptr;
};

TEST_F(RealControls, StandardControlsAreNumberedWithTheirRoles) {
  const auto found = selfdrive::read_window(frame());
  std::vector<std::string> lines;
  for (const auto& f : found) lines.push_back(f.describe());
  ASSERT_GE(found.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(found[0].describe(), "1: button 'Play'");
  EXPECT_EQ(found[1].role, "edit");
  EXPECT_EQ(found[2].describe(), "3: checkbox 'Remember me', not checked");
}

TEST_F(RealControls, ToggleIsProvedByTheCheckBoxState) {
  UiaElementPtr check = automation().element_from_handle(reinterpret_cast<WindowHandle>(check_));
  const Acted acted = check->toggle();
  EXPECT_TRUE(acted.applied);
  EXPECT_EQ(acted.was, 0);
  EXPECT_EQ(acted.now, 1);
  EXPECT_EQ(SendMessageW(check_, BM_GETCHECK, 0, 0), BST_CHECKED);
}

}  // namespace
}  // namespace vellora::platform
