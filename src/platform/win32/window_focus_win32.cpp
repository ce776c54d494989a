// Windows: bringing a window forward against the foreground lock, and the UI Automation
// client's two readings (the first document of a window, the focused control), through
// raw COM calls on CUIAutomation.
#include "platform/window_focus.h"
#include "platform/win32/com.h"
#include "platform/win32/wide.h"

#include <windows.h>
#include <oleauto.h>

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

// CUIAutomation and IUIAutomation.
const Guid& automation_class() {
  static const Guid g = guid("{ff48dba4-60ef-4201-aa87-54103eef594e}");
  return g;
}
const Guid& automation_interface() {
  static const Guid g = guid("{30cbe57d-d9d0-452a-ab13-7ac5ac4825ee}");
  return g;
}

// Slots of IUIAutomation and IUIAutomationElement.
constexpr int ELEMENT_FROM_HANDLE = 6;
constexpr int GET_FOCUSED_ELEMENT = 8;
constexpr int CREATE_PROPERTY_CONDITION = 23;
constexpr int SET_FOCUS = 3;
constexpr int FIND_FIRST = 5;
constexpr int GET_CURRENT_PROPERTY_VALUE = 10;
constexpr int LOCALIZED_CONTROL_TYPE = 22;
constexpr int CURRENT_NAME = 23;

constexpr int CONTROL_TYPE_PROPERTY = 30003;
constexpr int VALUE_PROPERTY = 30045;
constexpr int DOCUMENT_CONTROL_TYPE = 50030;
constexpr int TREE_SCOPE_DESCENDANTS = 4;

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

Interface automation() {
  void* pointer = nullptr;
  HRESULT hr = CoCreateInstance(*reinterpret_cast<const CLSID*>(automation_class().get()), nullptr,
                                CLSCTX_INPROC_SERVER, *automation_interface().get(), &pointer);
  if (FAILED(hr)) throw ComError(com_call_message(-1, hr), -1, hr);
  return Interface(pointer);
}

std::string take(BSTR text) {
  if (!text) return {};
  std::string s = narrow(std::wstring(text, SysStringLen(text)));
  SysFreeString(text);
  return s;
}

std::string text_property(Interface& element, int slot) {
  BSTR text = nullptr;
  element.call<HRESULT(void*, BSTR*)>(slot, &text);
  return take(text);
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
  try {
    Interface uia = automation();
    void* root_pointer = nullptr;
    uia.call<HRESULT(void*, HWND, void**)>(ELEMENT_FROM_HANDLE, hwnd(window), &root_pointer);
    Interface root(root_pointer);
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = DOCUMENT_CONTROL_TYPE;
    void* condition_pointer = nullptr;
    uia.call<HRESULT(void*, int, VARIANT, void**)>(CREATE_PROPERTY_CONDITION, CONTROL_TYPE_PROPERTY, type,
                                                   &condition_pointer);
    Interface condition(condition_pointer);
    void* found = nullptr;
    root.call<HRESULT(void*, int, void*, void**)>(FIND_FIRST, TREE_SCOPE_DESCENDANTS, condition.get(), &found);
    Interface document(found);
    document.call<HRESULT(void*)>(SET_FOCUS);
    return true;
  } catch (const ComError&) {
    return false;
  }
}

std::optional<std::string> focused_control() {
  ComScope com;
  try {
    Interface uia = automation();
    void* focused = nullptr;
    uia.call<HRESULT(void*, void**)>(GET_FOCUSED_ELEMENT, &focused);
    Interface element(focused);
    std::string name = text_property(element, CURRENT_NAME);
    std::string role = text_property(element, LOCALIZED_CONTROL_TYPE);
    std::string line = name.empty() ? role : (role.empty() ? name : name + " " + role);
    VARIANT value;
    VariantInit(&value);
    try {
      element.call<HRESULT(void*, int, VARIANT*)>(GET_CURRENT_PROPERTY_VALUE, VALUE_PROPERTY, &value);
      if (value.vt == VT_BSTR) {
        std::string shown = value.bstrVal ? narrow(std::wstring(value.bstrVal, SysStringLen(value.bstrVal))) : "";
        line += shown.empty() ? ", empty" : ", " + shown;
      }
    } catch (const ComError&) {
    }
    VariantClear(&value);
    return line;
  } catch (const ComError&) {
    return std::nullopt;
  }
}

}  // namespace vellora::platform
