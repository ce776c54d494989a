// The UI Automation client on real windows of this process: the control list, the focus
// reading and an acting pattern over standard Win32 controls. Where Wine's UI Automation
// lacks what a case needs, the case asks Wine directly and is skipped naming what is
// missing; on Windows every case runs.
#include <windows.h>
#include <uiautomation.h>

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "platform/uia_client.h"
#include "platform/win32/com.h"
#include "selfdrive/controls.h"
#include "selfdrive/readings.h"
#include "selfdrive/win32/wine_limits.h"

namespace vellora::platform {
namespace {

using testing::raw_element;
using testing::under_wine;
using testing::wine_lacks_children;
using testing::wine_lacks_focus;
using testing::wine_lacks_patterns;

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
    edit_ = child(L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER, 50);
    check_ = child(L"BUTTON", L"Remember me", BS_AUTOCHECKBOX, 90);
    list_ = child(L"LISTBOX", L"", LBS_NOTIFY | WS_BORDER, 130);
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"First"));
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Second"));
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
  HWND edit_ = nullptr;
  HWND check_ = nullptr;
  HWND list_ = nullptr;
};

TEST_F(RealControls, StandardControlsAreNumberedWithTheirRoles) {
  if (const std::string lacks = wine_lacks_children(frame_); !lacks.empty()) GTEST_SKIP() << lacks;
  const auto found = selfdrive::read_window(frame());
  std::vector<std::string> lines;
  for (const auto& f : found) lines.push_back(f.describe());
  ASSERT_GE(found.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(found[0].describe(), "1: button 'Play'");
  EXPECT_EQ(found[1].role, "edit");
  EXPECT_EQ(found[2].describe(), "3: checkbox 'Remember me', not checked");
}

TEST_F(RealControls, AControlIsReadFromItsOwnWindow) {
  // The edit first: Wine's proxy for standard controls knows it, and not the list box.
  for (HWND window : {edit_, list_}) {
    UiaElementPtr e = automation().element_from_handle(reinterpret_cast<WindowHandle>(window));
    if (window == list_ && under_wine() && e->control_type() == UIA_PaneControlTypeId) {
      GTEST_SKIP() << "Wine 10's MSAA proxy for standard controls (oleacc's find_class_data) does not know the "
                      "ListBox class, so a list box reads as a pane";
    }
    EXPECT_EQ(e->control_type(), window == edit_ ? UIA_EditControlTypeId : UIA_ListControlTypeId);
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(e->bounding_rect(), (ScreenRect{r.left, r.top, r.right, r.bottom}));
  }
}

TEST_F(RealControls, AControlHasOneIdentityAndItsStates) {
  if (under_wine()) {
    SAFEARRAY* id = nullptr;
    ComPtr<IUIAutomationElement> element = raw_element(edit_);
    if (element && element->GetRuntimeId(&id) == E_NOTIMPL) {
      GTEST_SKIP() << "Wine 10's IUIAutomationElement::GetRuntimeId, get_CurrentIsEnabled and "
                      "get_CurrentIsPassword are stubs (E_NOTIMPL)";
    }
    if (id) SafeArrayDestroy(id);
  }
  EnableWindow(list_, FALSE);
  UiaElementPtr edit = automation().element_from_handle(reinterpret_cast<WindowHandle>(edit_));
  UiaElementPtr list = automation().element_from_handle(reinterpret_cast<WindowHandle>(list_));
  EXPECT_TRUE(edit->enabled());
  EXPECT_FALSE(list->enabled());
  EXPECT_FALSE(edit->is_password());
  const auto id = edit->runtime_id();
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(automation().element_from_handle(reinterpret_cast<WindowHandle>(edit_))->runtime_id(), id)
      << "one window, one identity";
  EXPECT_NE(list->runtime_id(), id);
}

TEST_F(RealControls, TheFocusedControlIsReadWhereverFocusIs) {
  SetForegroundWindow(frame_);
  SetWindowTextW(edit_, L"first line");
  SetFocus(edit_);
  pump();
  ASSERT_EQ(GetFocus(), edit_);
  if (const std::string lacks = wine_lacks_focus(GetFocus()); !lacks.empty()) GTEST_SKIP() << lacks;
  UiaElementPtr focused = automation().focused_element();
  EXPECT_EQ(focused->native_handle(), reinterpret_cast<WindowHandle>(edit_));
  EXPECT_TRUE(focused->has_focus());
  EXPECT_EQ(focused->control_type(), UIA_EditControlTypeId);
  const auto focus = selfdrive::focus_in();
  ASSERT_TRUE(focus.has_value());
  EXPECT_EQ(focus->role, "edit");

  SetFocus(check_);
  pump();
  EXPECT_EQ(automation().focused_element()->native_handle(), reinterpret_cast<WindowHandle>(check_))
      << "the reading follows focus";
}

TEST_F(RealControls, ToggleIsProvedByTheCheckBoxState) {
  if (const std::string lacks = wine_lacks_patterns(check_); !lacks.empty()) GTEST_SKIP() << lacks;
  UiaElementPtr check = automation().element_from_handle(reinterpret_cast<WindowHandle>(check_));
  const Acted acted = check->toggle();
  EXPECT_TRUE(acted.applied);
  EXPECT_EQ(acted.was, 0);
  EXPECT_EQ(acted.now, 1);
  EXPECT_EQ(SendMessageW(check_, BM_GETCHECK, 0, 0), BST_CHECKED);
}

}  // namespace
}  // namespace vellora::platform
