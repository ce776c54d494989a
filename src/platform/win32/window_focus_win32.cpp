// Windows: bringing a window forward against the foreground lock, and the UI Automation
// client's two readings (the first document of a window, the focused control).
#include "platform/window_focus.h"
#include "platform/win32/com.h"
#include "platform/win32/wide.h"

#include <windows.h>
#include <oleauto.h>
#include <uiautomation.h>

#include <chrono>
#include <thread>

namespace vellora::platform {
namespace {

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

constexpr int ATTEMPTS = 3;
constexpr auto WATCH = std::chrono::milliseconds(1500);
constexpr auto LOOK = std::chrono::milliseconds(30);

// Whether `window`, or a window it owns, is the one in front.
bool in_front(HWND window) {
  HWND front = GetForegroundWindow();
  for (HWND w = front; w; w = GetWindow(w, GW_OWNER))
    if (w == window) return true;
  return front && GetAncestor(front, GA_ROOTOWNER) == window;
}

// A synthetic Alt tap: the system then lets this process take the foreground.
void tap_alt() {
  INPUT keys[2] = {};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = VK_MENU;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
}

void attempt(HWND window) {
  HWND front = GetForegroundWindow();
  DWORD front_pid = 0;
  DWORD front_thread = front ? GetWindowThreadProcessId(front, &front_pid) : 0;
  if (front && front_pid != GetCurrentProcessId()) tap_alt();
  DWORD own_thread = GetCurrentThreadId();
  bool attached = front_thread && front_thread != own_thread && AttachThreadInput(own_thread, front_thread, TRUE);
  SetForegroundWindow(window);
  BringWindowToTop(window);
  SetActiveWindow(window);
  if (attached) AttachThreadInput(own_thread, front_thread, FALSE);
}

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
  HWND w = hwnd(window);
  if (!window_exists(window)) return {false, "The window has closed."};
  if (in_front(w)) return {true, std::nullopt};
  if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
  for (int i = 0; i < ATTEMPTS; ++i) {
    attempt(w);
    auto end = std::chrono::steady_clock::now() + WATCH;
    while (std::chrono::steady_clock::now() < end) {
      if (!IsWindow(w)) return {false, "The window has closed."};
      if (in_front(w)) return {true, std::nullopt};
      std::this_thread::sleep_for(LOOK);
    }
  }
  return {false, std::nullopt};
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
