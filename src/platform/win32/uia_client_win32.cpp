// Windows: the system's in-process UI Automation client, called by slot through each
// interface's function table in the order of the published client interface definition
// (mingw-w64's headers do not declare the client interfaces). Only the COM client is
// used; nothing here loads the managed client.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/uia_client.h"
#include "platform/win32/com.h"
#include "platform/win32/wide.h"

namespace vellora::platform {
namespace {

// A failed call; a failure code carries the system's description of it.
class UiaCallError : public UiaError {
 public:
  explicit UiaCallError(const std::string& what, int slot = -1, HRESULT code = 0)
      : UiaError(FAILED(code) ? what + " (" + system_message(static_cast<DWORD>(code)) + ")" : what, slot, code) {}
};

using Iface = BasicInterface<UiaCallError>;
using IfacePtr = std::unique_ptr<Iface>;

// Slots of the published interfaces, IUnknown's three counted first.
namespace slot {
// IUIAutomation
constexpr int ElementFromHandle = 6, ElementFromPoint = 7, GetFocusedElement = 8, get_RawViewWalker = 16,
              CreateCacheRequest = 20, CreateTrueCondition = 21, CreatePropertyCondition = 23,
              CreateOrCondition = 28;
// IUIAutomationElement
constexpr int SetFocus = 3, GetRuntimeId = 4, FindFirst = 5, FindAll = 6, FindAllBuildCache = 8,
              GetCurrentPropertyValue = 10, GetCurrentPattern = 16, get_CurrentControlType = 21,
              get_CurrentLocalizedControlType = 22, get_CurrentName = 23, get_CurrentAcceleratorKey = 24,
              get_CurrentAccessKey = 25, get_CurrentHasKeyboardFocus = 26, get_CurrentIsEnabled = 28,
              get_CurrentAutomationId = 29, get_CurrentHelpText = 31, get_CurrentIsPassword = 35,
              get_CurrentNativeWindowHandle = 36, get_CurrentIsOffscreen = 38, get_CurrentBoundingRectangle = 43,
              get_CachedProcessId = 52, get_CachedName = 55;
// IUIAutomationElement3
constexpr int ShowContextMenu = 91;
// IUIAutomationElementArray and IUIAutomationTextRangeArray
constexpr int get_Length = 3, GetElement = 4;
// IUIAutomationTreeWalker
constexpr int GetParentElement = 3;
// IUIAutomationCacheRequest
constexpr int put_TreeFilter = 9;
// IUIAutomationInvokePattern
constexpr int Invoke = 3;
// IUIAutomationLegacyIAccessiblePattern
constexpr int DoDefaultAction = 4;
// The acting patterns' own method: SelectionItem's Select, Toggle's Toggle, Expand.
constexpr int ActingMethod = 3;
// IUIAutomationValuePattern and IUIAutomationRangeValuePattern
constexpr int SetValue = 3, get_CurrentValue = 4;
// IUIAutomationTextPattern
constexpr int GetSelection = 5, get_DocumentRange = 7;
// IUIAutomationTextRange
constexpr int Clone = 3, CompareEndpoints = 5, ExpandToEnclosingUnit = 6, GetText = 12, MoveEndpointByRange = 15;
// IUIAutomationTableItemPattern
constexpr int GetCurrentRowHeaderItems = 3, GetCurrentColumnHeaderItems = 4;
}  // namespace slot

constexpr int PROPERTY_LIVE_SETTING = 30135;
constexpr int PROPERTY_IS_DIALOG = 30174;
constexpr int SCOPE_CHILDREN = 2;
constexpr int SCOPE_DESCENDANTS = 4;
constexpr int TEXT_UNIT_LINE = 3;
constexpr int ENDPOINT_START = 0;
constexpr int ENDPOINT_END = 1;
constexpr int COLUMN_TEXT_LIMIT = 10000;

const char* const CLSID_AUTOMATION = "{FF48DBA4-60EF-4201-AA87-54103EEF594E}";
const char* const IID_AUTOMATION = "{30CBE57D-D9D0-452A-AB13-7AC5AC4825EE}";
const char* const IID_ELEMENT3 = "{8471DF34-AEE0-4A01-A7DE-7DB9AF12C296}";

using GetPtr = HRESULT(void*, void**);
using GetBstr = HRESULT(void*, BSTR*);
using GetInt = HRESULT(void*, int*);
using GetBool = HRESULT(void*, BOOL*);
using NoArgs = HRESULT(void*);

// Wraps a pointer an attempted call answered: nothing when it failed or answered none
// (a pointer answered alongside a failure is released).
IfacePtr adopt(bool ok, void* pointer) {
  if (!ok || !pointer) {
    if (pointer) Iface released(pointer);
    return nullptr;
  }
  return std::make_unique<Iface>(pointer);
}

// The text of a BSTR, which is freed; the test is on the pointer, since an empty text may
// still be an allocated string.
std::string take(BSTR text) {
  if (!text) return {};
  std::string out = narrow(std::wstring(text, SysStringLen(text)));
  SysFreeString(text);
  return out;
}

std::optional<std::string> read_bstr(Iface& i, int at, int limit = -1) {
  BSTR text = nullptr;
  const bool ok = limit < 0 ? i.try_call<GetBstr>(at, &text) : i.try_call<HRESULT(void*, int, BSTR*)>(at, limit, &text);
  std::string out = take(text);
  if (!ok) return std::nullopt;
  return out;
}

class Win32Automation;
Win32Automation& own();

class Win32Element;
std::unique_ptr<UiaElementArray> make_array(void* pointer);

class Win32Element final : public UiaElement {
 public:
  explicit Win32Element(void* pointer) : e_(pointer) {}

  std::string name() override { return read_bstr(e_, slot::get_CurrentName).value_or(""); }
  int control_type() override { return read_int(slot::get_CurrentControlType); }
  std::string localized_type() override { return read_bstr(e_, slot::get_CurrentLocalizedControlType).value_or(""); }
  std::string accelerator_key() override { return read_bstr(e_, slot::get_CurrentAcceleratorKey).value_or(""); }
  std::string access_key() override { return read_bstr(e_, slot::get_CurrentAccessKey).value_or(""); }
  bool has_focus() override { return read_bool(slot::get_CurrentHasKeyboardFocus); }
  bool enabled() override { return read_bool(slot::get_CurrentIsEnabled); }
  std::string automation_id() override { return read_bstr(e_, slot::get_CurrentAutomationId).value_or(""); }
  std::string help_text() override { return read_bstr(e_, slot::get_CurrentHelpText).value_or(""); }
  bool is_password() override { return read_bool(slot::get_CurrentIsPassword); }
  WindowHandle native_handle() override {
    void* handle = nullptr;
    if (!e_.try_call<GetPtr>(slot::get_CurrentNativeWindowHandle, &handle)) return NO_WINDOW;
    return reinterpret_cast<WindowHandle>(handle);
  }
  bool offscreen() override { return read_bool(slot::get_CurrentIsOffscreen); }
  std::optional<ScreenRect> bounding_rect() override {
    RECT r{};
    if (!e_.try_call<HRESULT(void*, RECT*)>(slot::get_CurrentBoundingRectangle, &r)) return std::nullopt;
    return ScreenRect{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                      static_cast<int>(r.bottom)};
  }
  int cached_process_id() override { return read_int(slot::get_CachedProcessId); }
  std::string cached_name() override { return read_bstr(e_, slot::get_CachedName).value_or(""); }

  bool is_dialog() override {
    VARIANT v;
    VariantInit(&v);
    const bool ok = e_.try_call<HRESULT(void*, int, VARIANT*)>(slot::GetCurrentPropertyValue, PROPERTY_IS_DIALOG, &v);
    const bool dialog = ok && v.vt == VT_BOOL && static_cast<unsigned short>(v.boolVal) == 0xFFFF;
    VariantClear(&v);
    return dialog;
  }

  std::optional<RuntimeId> runtime_id() override {
    SAFEARRAY* array = nullptr;
    if (!e_.try_call<HRESULT(void*, SAFEARRAY**)>(slot::GetRuntimeId, &array) || !array) {
      if (array) SafeArrayDestroy(array);
      return std::nullopt;
    }
    RuntimeId id;
    LONG lower = 0;
    LONG upper = -1;
    if (SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(array, 1, &upper))) {
      for (LONG i = lower; i <= upper; ++i) {
        int value = 0;
        if (SUCCEEDED(SafeArrayGetElement(array, &i, &value))) id.push_back(value);
      }
    }
    SafeArrayDestroy(array);
    return id;
  }

  std::unique_ptr<UiaElementArray> find_all(UiaCondition condition) override;
  std::unique_ptr<UiaElementArray> find_all_raw(UiaCondition condition) override;
  bool has_children() override;
  UiaElementPtr parent() override;

  bool has_pattern(int pattern_id) override { return pattern(pattern_id) != nullptr; }

  bool invoke() override { return call_pattern(PATTERN_INVOKE, slot::Invoke); }
  bool do_default_action() override { return call_pattern(PATTERN_LEGACY_ACCESSIBLE, slot::DoDefaultAction); }

  bool show_context_menu() override {
    void* three = nullptr;
    const Guid iid = guid(IID_ELEMENT3);
    if (!e_.try_call<HRESULT(void*, const GUID*, void**)>(0, iid.get(), &three)) return false;
    IfacePtr element3 = adopt(true, three);
    return element3 && element3->try_call<NoArgs>(slot::ShowContextMenu);
  }

  std::optional<int> state_of(int pattern_id, int state_slot) override {
    IfacePtr p = pattern(pattern_id);
    if (!p) return std::nullopt;
    if (pattern_id == PATTERN_SELECTION_ITEM) {
      BOOL selected = FALSE;
      if (!p->try_call<GetBool>(state_slot, &selected)) return std::nullopt;
      return selected ? 1 : 0;
    }
    int state = 0;
    if (!p->try_call<GetInt>(state_slot, &state)) return std::nullopt;
    return state;
  }

  bool call_acting(int pattern_id) override {
    IfacePtr p = pattern(pattern_id);
    return p && p->try_call<NoArgs>(slot::ActingMethod);
  }

  std::optional<std::string> value() override {
    IfacePtr p = pattern(PATTERN_VALUE);
    if (!p) return std::nullopt;
    return read_bstr(*p, slot::get_CurrentValue);
  }

  bool set_value(const std::string& text) override {
    IfacePtr p = pattern(PATTERN_VALUE);
    if (!p) return false;
    const std::wstring wide = widen(text);
    BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!b) return false;
    const bool ok = p->try_call<HRESULT(void*, BSTR)>(slot::SetValue, b);
    SysFreeString(b);
    return ok;
  }

  std::optional<double> range_value() override {
    IfacePtr p = pattern(PATTERN_RANGE_VALUE);
    double level = 0;
    if (!p || !p->try_call<HRESULT(void*, double*)>(slot::get_CurrentValue, &level)) return std::nullopt;
    return level;
  }

  std::optional<std::string> text(int limit) override {
    IfacePtr p = pattern(PATTERN_TEXT);
    if (!p) return std::nullopt;
    IfacePtr document = get(*p, slot::get_DocumentRange);
    if (!document) return std::nullopt;
    return read_bstr(*document, slot::GetText, limit);
  }

  std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> headers() override {
    IfacePtr p = pattern(PATTERN_TABLE_ITEM);
    if (!p) return std::nullopt;
    auto row = first_name(*p, slot::GetCurrentRowHeaderItems);
    auto column = first_name(*p, slot::GetCurrentColumnHeaderItems);
    if (!row && !column) return std::nullopt;
    return std::make_pair(row, column);
  }

  std::optional<Caret> caret(int limit) override;

  void set_focus() override { e_.call<NoArgs>(slot::SetFocus); }

 private:
  int read_int(int at) {
    int value = 0;
    return e_.try_call<GetInt>(at, &value) ? value : 0;
  }
  bool read_bool(int at) {
    BOOL value = FALSE;
    return e_.try_call<GetBool>(at, &value) && value;
  }

  IfacePtr pattern(int pattern_id) {
    void* p = nullptr;
    const bool ok = e_.try_call<HRESULT(void*, int, void**)>(slot::GetCurrentPattern, pattern_id, &p);
    return adopt(ok, p);
  }

  static IfacePtr get(Iface& from, int at) {
    void* p = nullptr;
    const bool ok = from.try_call<GetPtr>(at, &p);
    return adopt(ok, p);
  }

  // An existing pattern's method, whose failure raises.
  bool call_pattern(int pattern_id, int method) {
    IfacePtr p = pattern(pattern_id);
    if (!p) return false;
    p->call<NoArgs>(method);
    return true;
  }

  // The name of the first element of a header list, nothing when empty, unnamed or failed.
  static std::optional<std::string> first_name(Iface& table_item, int at) {
    IfacePtr array = get(table_item, at);
    if (!array) return std::nullopt;
    int length = 0;
    if (!array->try_call<GetInt>(slot::get_Length, &length) || length < 1) return std::nullopt;
    void* first = nullptr;
    const bool ok = array->try_call<HRESULT(void*, int, void**)>(slot::GetElement, 0, &first);
    IfacePtr element = adopt(ok, first);
    if (!element) return std::nullopt;
    auto name = read_bstr(*element, slot::get_CurrentName);
    if (!name || name->empty()) return std::nullopt;
    return name;
  }

  Iface e_;
};

class Win32Array final : public UiaElementArray {
 public:
  explicit Win32Array(void* pointer) : a_(pointer) {}
  int length() override {
    int n = 0;
    a_.call<GetInt>(slot::get_Length, &n);
    return n;
  }
  UiaElementPtr element(int index) override {
    void* p = nullptr;
    a_.call<HRESULT(void*, int, void**)>(slot::GetElement, index, &p);
    return std::make_unique<Win32Element>(p);
  }

 private:
  Iface a_;
};

std::unique_ptr<UiaElementArray> make_array(void* pointer) { return std::make_unique<Win32Array>(pointer); }

// The thread's automation object and what it keeps: the conditions, the raw walker and
// the raw-view cache request, each made on first use.
class Win32Automation final : public UiaAutomation {
 public:
  explicit Win32Automation(void* pointer) : a_(pointer) {}

  UiaElementPtr element_from_handle(WindowHandle window) override {
    void* p = nullptr;
    a_.call<HRESULT(void*, void*, void**)>(slot::ElementFromHandle, reinterpret_cast<void*>(window), &p);
    return std::make_unique<Win32Element>(p);
  }
  UiaElementPtr element_from_point(int x, int y) override {
    void* p = nullptr;
    a_.call<HRESULT(void*, POINT, void**)>(slot::ElementFromPoint, POINT{x, y}, &p);
    return std::make_unique<Win32Element>(p);
  }
  UiaElementPtr focused_element() override {
    void* p = nullptr;
    a_.call<GetPtr>(slot::GetFocusedElement, &p);
    return std::make_unique<Win32Element>(p);
  }

  Iface& raw_walker() {
    return kept(walker_, [&] { return made_by(slot::get_RawViewWalker); });
  }

  Iface& true_condition() {
    return kept(true_, [&] { return made_by(slot::CreateTrueCondition); });
  }

  Iface& live_condition() {
    return kept(live_, [&] {
      IfacePtr polite = live_setting(1);
      IfacePtr assertive = live_setting(2);
      void* p = nullptr;
      a_.call<HRESULT(void*, void*, void*, void**)>(slot::CreateOrCondition, polite->get(), assertive->get(), &p);
      return std::make_unique<Iface>(p);
    });
  }

  Iface& dialog_condition() {
    return kept(dialog_, [&] {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_BOOL;
      v.boolVal = VARIANT_TRUE;
      void* p = nullptr;
      a_.call<HRESULT(void*, int, VARIANT, void**)>(slot::CreatePropertyCondition, PROPERTY_IS_DIALOG, v, &p);
      return std::make_unique<Iface>(p);
    });
  }

  Iface& condition(UiaCondition which) {
    switch (which) {
      case UiaCondition::live_region: return live_condition();
      case UiaCondition::dialog: return dialog_condition();
      case UiaCondition::everything: break;
    }
    return true_condition();
  }

  // A cache request that caches nothing, so that a search reaches past the control view.
  Iface& raw_view_request() {
    return kept(request_, [&] {
      IfacePtr request = made_by(slot::CreateCacheRequest);
      request->call<HRESULT(void*, void*)>(slot::put_TreeFilter, true_condition().get());
      return request;
    });
  }

 private:
  template <class Make>
  Iface& kept(IfacePtr& held, Make make) {
    if (!held) held = make();
    return *held;
  }

  IfacePtr made_by(int at) {
    void* p = nullptr;
    a_.call<GetPtr>(at, &p);
    return std::make_unique<Iface>(p);
  }

  IfacePtr live_setting(int level) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = level;
    void* p = nullptr;
    a_.call<HRESULT(void*, int, VARIANT, void**)>(slot::CreatePropertyCondition, PROPERTY_LIVE_SETTING, v, &p);
    return std::make_unique<Iface>(p);
  }

  Iface a_;
  IfacePtr walker_, true_, live_, dialog_, request_;
};

std::unique_ptr<UiaElementArray> Win32Element::find_all(UiaCondition condition) {
  void* p = nullptr;
  e_.call<HRESULT(void*, int, void*, void**)>(slot::FindAll, SCOPE_DESCENDANTS, own().condition(condition).get(), &p);
  return make_array(p);
}

std::unique_ptr<UiaElementArray> Win32Element::find_all_raw(UiaCondition condition) {
  Win32Automation& a = own();
  void* p = nullptr;
  e_.call<HRESULT(void*, int, void*, void*, void**)>(slot::FindAllBuildCache, SCOPE_DESCENDANTS,
                                                      a.condition(condition).get(), a.raw_view_request().get(), &p);
  return make_array(p);
}

bool Win32Element::has_children() {
  try {
    void* child = nullptr;
    const bool ok = e_.try_call<HRESULT(void*, int, void*, void**)>(slot::FindFirst, SCOPE_CHILDREN,
                                                                     own().true_condition().get(), &child);
    return adopt(ok, child) != nullptr;
  } catch (const UiaError&) {
    return false;
  }
}

UiaElementPtr Win32Element::parent() {
  try {
    void* up = nullptr;
    const bool ok = own().raw_walker().try_call<HRESULT(void*, void*, void**)>(slot::GetParentElement, e_.get(), &up);
    if (!ok || !up) {
      adopt(false, up);
      return nullptr;
    }
    return std::make_unique<Win32Element>(up);
  } catch (const UiaError&) {
    return nullptr;
  }
}

// Steps on text ranges used by the caret reading.
IfacePtr clone(Iface& range) {
  void* p = nullptr;
  const bool ok = range.try_call<GetPtr>(slot::Clone, &p);
  return adopt(ok, p);
}

int compare_endpoints(Iface& range, int endpoint, Iface& other, int other_endpoint) {
  int order = 0;
  if (!range.try_call<HRESULT(void*, int, void*, int, int*)>(slot::CompareEndpoints, endpoint, other.get(),
                                                              other_endpoint, &order)) {
    return 0;
  }
  return order;
}

void move_endpoint(Iface& range, int endpoint, Iface& other, int other_endpoint) {
  range.try_call<HRESULT(void*, int, void*, int)>(slot::MoveEndpointByRange, endpoint, other.get(), other_endpoint);
}

std::optional<Caret> Win32Element::caret(int limit) {
  IfacePtr p = pattern(PATTERN_TEXT);
  if (!p) return std::nullopt;
  IfacePtr selections = get(*p, slot::GetSelection);
  IfacePtr document = get(*p, slot::get_DocumentRange);
  if (!selections || !document) return std::nullopt;
  int count = 0;
  if (!selections->try_call<GetInt>(slot::get_Length, &count) || count < 1) return std::nullopt;
  void* first = nullptr;
  const bool ok = selections->try_call<HRESULT(void*, int, void**)>(slot::GetElement, 0, &first);
  IfacePtr selection = adopt(ok, first);
  if (!selection) return std::nullopt;
  Caret caret;
  caret.selected = read_bstr(*selection, slot::GetText, limit);
  IfacePtr line = clone(*selection);
  if (!line || !line->try_call<HRESULT(void*, int)>(slot::ExpandToEnclosingUnit, TEXT_UNIT_LINE)) return std::nullopt;
  // A browser's line is the page's; keep it inside the control.
  if (compare_endpoints(*line, ENDPOINT_START, *document, ENDPOINT_START) < 0) {
    move_endpoint(*line, ENDPOINT_START, *document, ENDPOINT_START);
  }
  if (compare_endpoints(*line, ENDPOINT_END, *document, ENDPOINT_END) > 0) {
    move_endpoint(*line, ENDPOINT_END, *document, ENDPOINT_END);
  }
  std::size_t before = 0;
  if (IfacePtr head = clone(*line)) {
    move_endpoint(*head, ENDPOINT_END, *selection, ENDPOINT_START);
    const std::wstring wide = widen(read_bstr(*head, slot::GetText, COLUMN_TEXT_LIMIT).value_or(""));
    for (std::size_t i = 0; i < wide.size(); ++i) {
      if (!(wide[i] >= 0xDC00 && wide[i] <= 0xDFFF)) ++before;  // characters, not UTF-16 units
    }
  }
  caret.column = static_cast<int>(before) + 1;
  caret.line = read_bstr(*line, slot::GetText, limit);
  return caret;
}

std::string start_failure(HRESULT hr) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
  return std::string("UI Automation would not start: 0x") + hex;
}

// The thread's automation object; kept for the thread's life and never released, as the
// thread never leaves its apartment.
thread_local Win32Automation* made = nullptr;

Win32Automation& own() {
  if (made) return *made;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // a thread in another apartment stays there
  void* pointer = nullptr;
  const Guid clsid = guid(CLSID_AUTOMATION);
  const Guid iid = guid(IID_AUTOMATION);
  const HRESULT hr = CoCreateInstance(*clsid.get(), nullptr, CLSCTX_INPROC_SERVER, *iid.get(), &pointer);
  if (hr != S_OK || !pointer) {
    if (pointer) Iface released(pointer);
    throw UiaError(start_failure(hr), -1, hr);
  }
  made = new Win32Automation(pointer);
  return *made;
}

}  // namespace

UiaAutomation& automation() { return own(); }

}  // namespace vellora::platform
