// What Wine's UI Automation cannot do, each asked of Wine directly so that a test leaves a
// case out only where Wine is seen to lack it, naming what is missing. On Windows every
// check answers "" and every case runs.
#pragma once

#include <windows.h>
#include <uiautomation.h>

#include <string>

#include "platform/win32/com.h"

namespace vellora::testing {

inline bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

inline platform::ComPtr<IUIAutomation> raw_client() {
  platform::ComPtr<IUIAutomation> client;
  CoCreateInstance(__uuidof(CUIAutomation), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUIAutomation), client.put_void());
  return client;
}

inline platform::ComPtr<IUIAutomationElement> raw_element(HWND window) {
  platform::ComPtr<IUIAutomationElement> element;
  if (auto client = raw_client()) client->ElementFromHandle(window, element.put());
  return element;
}

// Under Wine: why its UI Automation cannot see the child windows of `frame` (which has
// some), or "".
inline std::string wine_lacks_children(HWND frame) {
  if (!under_wine() || !GetWindow(frame, GW_CHILD)) return {};
  platform::ComPtr<IUIAutomationElementArray> found;
  platform::ComPtr<IUIAutomationCondition> everything;
  platform::ComPtr<IUIAutomation> client = raw_client();
  platform::ComPtr<IUIAutomationElement> element = raw_element(frame);
  if (!element || !client || client->CreateTrueCondition(everything.put()) != S_OK) return {};
  int length = 0;
  if (element->FindAll(TreeScope_Descendants, everything.get(), found.put()) == S_OK &&
      (!found || (found->get_Length(&length) == S_OK && length == 0))) {
    return "Wine 10's UI Automation does not navigate from a window to its child windows (its HWND "
           "provider's Navigate lacks NavigateDirection_FirstChild), so FindAll finds no control";
  }
  return {};
}

// Under Wine: why no control pattern can be had from `control`, or "".
inline std::string wine_lacks_patterns(HWND control) {
  if (!under_wine()) return {};
  platform::ComPtr<IUIAutomationElement> element = raw_element(control);
  platform::ComPtr<IUnknown> pattern;
  if (element && element->GetCurrentPattern(UIA_TogglePatternId, pattern.put()) == E_NOTIMPL) {
    return "Wine 10's IUIAutomationElement::GetCurrentPattern and GetCurrentPatternAs are stubs "
           "(E_NOTIMPL): no element offers a control pattern, so a check box has no Toggle";
  }
  return {};
}

// Under Wine, while `focused` (a control of any process) has keyboard focus: why the
// focused element cannot be had, or "".
inline std::string wine_lacks_focus(HWND focused) {
  if (!under_wine() || !focused) return {};
  platform::ComPtr<IUIAutomation> client = raw_client();
  platform::ComPtr<IUIAutomationElement> element;
  CONTROLTYPEID type = 0;
  if (client && client->GetFocusedElement(element.put()) == S_OK && element &&
      element->get_CurrentControlType(&type) == S_OK && type == UIA_PaneControlTypeId) {
    return "Wine 10's IUIAutomation::GetFocusedElement answers the desktop's element rather than the focused "
           "control's, and its get_CurrentNativeWindowHandle and get_CurrentHasKeyboardFocus are stubs";
  }
  return {};
}

}  // namespace vellora::testing
