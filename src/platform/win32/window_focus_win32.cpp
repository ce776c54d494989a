// Windows: bringing a window forward against the foreground lock, and the UI Automation
// client's two readings (the first document of a window, the focused control).
#include "platform/window_focus.h"
#include "platform/foreground.h"
#include "platform/win32/com.h"
#include "platform/win32/wide.h"

#include <windows.h>
#include <oleauto.h>
#include <uiautomation.h>

namespace vellora::platform {
namespace {

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// COM on this thread for the length of one reading.
class ComScope {
 public:
  ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ComScope() {
    if (ok_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool ok_;
};

ComPtr<IUIAutomation> automation() {
  ComPtr<IUIAutomation> client;
  if (CoCreateInstance(__uuidof(CUIAutomation), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUIAutomation),
                       client.put_void()) != S_OK) {
    client.reset();
  }
  return client;
}

}  // namespace

bool window_exists(WindowHandle window) { return window != NO_WINDOW && IsWindow(hwnd(window)) != FALSE; }

std::optional<unsigned long> window_process(WindowHandle window) {
  if (!window_exists(window)) return std::nullopt;
  DWORD pid = 0;
  if (!GetWindowThreadProcessId(hwnd(window), &pid)) return std::nullopt;
  return pid;
}

FrontResult bring_to_front(WindowHandle window) {
  if (!window_exists(window)) return {false, "The window has closed."};
  // Already in front, itself or through one of its dialogs, is a success.
  if (in_front(window)) return {true, std::nullopt};
  const bool arrived = bring_forward(window);
  if (!window_exists(window)) return {false, "The window has closed."};
  return {arrived, std::nullopt};
}

bool focus_document(WindowHandle window) {
  if (!window_exists(window)) return false;
  ComScope com;
  ComPtr<IUIAutomation> uia = automation();
  ComPtr<IUIAutomationElement> root;
  if (!uia || uia->ElementFromHandle(hwnd(window), root.put()) != S_OK || !root) return false;
  VARIANT type;
  VariantInit(&type);
  type.vt = VT_I4;
  type.lVal = UIA_DocumentControlTypeId;
  ComPtr<IUIAutomationCondition> condition;
  if (uia->CreatePropertyCondition(UIA_ControlTypePropertyId, type, condition.put()) != S_OK || !condition) {
    return false;
  }
  ComPtr<IUIAutomationElement> document;
  if (root->FindFirst(TreeScope_Descendants, condition.get(), document.put()) != S_OK || !document) return false;
  return document->SetFocus() == S_OK;
}

std::optional<std::string> focused_control() {
  ComScope com;
  ComPtr<IUIAutomation> uia = automation();
  ComPtr<IUIAutomationElement> element;
  if (!uia || uia->GetFocusedElement(element.put()) != S_OK || !element) return std::nullopt;
  BSTR name_text = nullptr;
  BSTR role_text = nullptr;
  const bool named = element->get_CurrentName(&name_text) == S_OK;
  const bool typed = element->get_CurrentLocalizedControlType(&role_text) == S_OK;
  const std::string name = take_bstr(name_text);
  const std::string role = take_bstr(role_text);
  if (!named || !typed) return std::nullopt;
  std::string line = name.empty() ? role : (role.empty() ? name : name + " " + role);
  VARIANT value;
  VariantInit(&value);
  if (element->GetCurrentPropertyValue(UIA_ValueValuePropertyId, &value) == S_OK && value.vt == VT_BSTR) {
    std::string shown = value.bstrVal ? narrow(std::wstring(value.bstrVal, SysStringLen(value.bstrVal))) : "";
    line += shown.empty() ? ", empty" : ", " + shown;
  }
  VariantClear(&value);
  return line;
}

}  // namespace vellora::platform
