// Windows: the system's in-process UI Automation client (CUIAutomation and the
// IUIAutomation interfaces of the SDK). Only the COM client is used; nothing here loads the
// managed client.
#include <windows.h>
#include <oleauto.h>
#include <uiautomation.h>

#include <cstdio>
#include <memory>

#include "platform/uia_client.h"
#include "platform/win32/com.h"
#include "platform/win32/uia_element.h"
#include "platform/win32/wide.h"

namespace vellora::platform {
namespace {

static_assert(PATTERN_INVOKE == UIA_InvokePatternId && PATTERN_VALUE == UIA_ValuePatternId &&
              PATTERN_RANGE_VALUE == UIA_RangeValuePatternId &&
              PATTERN_EXPAND_COLLAPSE == UIA_ExpandCollapsePatternId &&
              PATTERN_SELECTION_ITEM == UIA_SelectionItemPatternId && PATTERN_TABLE_ITEM == UIA_TableItemPatternId &&
              PATTERN_TEXT == UIA_TextPatternId && PATTERN_TOGGLE == UIA_TogglePatternId &&
              PATTERN_LEGACY_ACCESSIBLE == UIA_LegacyIAccessiblePatternId);

constexpr int COLUMN_TEXT_LIMIT = 10000;

// A failed call, named by its method; a failure code carries the system's description.
class UiaCallError : public UiaError {
 public:
  UiaCallError(const std::string& what, HRESULT code)
      : UiaError(FAILED(code) ? what + " (" + system_message(static_cast<DWORD>(code)) + ")" : what, code) {}
};

std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
  return text;
}

// A call that must answer S_OK; any other result (S_FALSE included) raises.
void check(HRESULT hr, const char* method) {
  if (hr != S_OK) throw UiaCallError(std::string(method) + " failed: 0x" + hex(hr), hr);
}

// A call that must hand over an interface: a failure or a null answer raises.
template <class T, class Call>
ComPtr<T> obtain(const char* method, Call call) {
  ComPtr<T> out;
  check(call(out.put()), method);
  if (!out) throw UiaCallError(std::string(method) + " answered nothing", S_OK);
  return out;
}

// The same for what an object may simply not have: null on any result but S_OK.
template <class T, class Call>
ComPtr<T> maybe(Call call) {
  ComPtr<T> out;
  if (call(out.put()) != S_OK) out.reset();
  return out;
}

// A text property; nothing when the call failed.
template <class Call>
std::optional<std::string> read_text(Call call) {
  BSTR text = nullptr;
  const bool ok = call(&text) == S_OK;
  std::string out = take_bstr(text);
  if (!ok) return std::nullopt;
  return out;
}

VARIANT int_variant(int value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

class Win32Automation;
Win32Automation& own();

class Win32Element final : public UiaElement {
 public:
  explicit Win32Element(ComPtr<IUIAutomationElement> e) : e_(std::move(e)) {}

  std::string name() override { return text_of(&IUIAutomationElement::get_CurrentName); }
  int control_type() override {
    CONTROLTYPEID type = 0;
    return e_->get_CurrentControlType(&type) == S_OK ? type : 0;
  }
  std::string localized_type() override { return text_of(&IUIAutomationElement::get_CurrentLocalizedControlType); }
  std::string accelerator_key() override { return text_of(&IUIAutomationElement::get_CurrentAcceleratorKey); }
  std::string access_key() override { return text_of(&IUIAutomationElement::get_CurrentAccessKey); }
  bool has_focus() override { return flag(&IUIAutomationElement::get_CurrentHasKeyboardFocus); }
  bool enabled() override { return flag(&IUIAutomationElement::get_CurrentIsEnabled); }
  std::string automation_id() override { return text_of(&IUIAutomationElement::get_CurrentAutomationId); }
  std::string help_text() override { return text_of(&IUIAutomationElement::get_CurrentHelpText); }
  bool is_password() override { return flag(&IUIAutomationElement::get_CurrentIsPassword); }
  WindowHandle native_handle() override {
    UIA_HWND handle = nullptr;
    if (e_->get_CurrentNativeWindowHandle(&handle) != S_OK) return NO_WINDOW;
    return reinterpret_cast<WindowHandle>(handle);
  }
  bool offscreen() override { return flag(&IUIAutomationElement::get_CurrentIsOffscreen); }
  std::optional<ScreenRect> bounding_rect() override {
    RECT r{};
    if (e_->get_CurrentBoundingRectangle(&r) != S_OK) return std::nullopt;
    return ScreenRect{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                      static_cast<int>(r.bottom)};
  }
  int cached_process_id() override {
    int pid = 0;
    return e_->get_CachedProcessId(&pid) == S_OK ? pid : 0;
  }
  std::string cached_name() override { return text_of(&IUIAutomationElement::get_CachedName); }

  bool is_dialog() override {
    VARIANT v;
    VariantInit(&v);
    const bool ok = e_->GetCurrentPropertyValue(UIA_IsDialogPropertyId, &v) == S_OK;
    const bool dialog = ok && v.vt == VT_BOOL && v.boolVal == VARIANT_TRUE;
    VariantClear(&v);
    return dialog;
  }

  std::optional<RuntimeId> runtime_id() override {
    SAFEARRAY* array = nullptr;
    if (e_->GetRuntimeId(&array) != S_OK || !array) {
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

  bool has_pattern(int pattern_id) override {
    return static_cast<bool>(maybe<IUnknown>([&](IUnknown** out) { return e_->GetCurrentPattern(pattern_id, out); }));
  }

  bool invoke() override {
    auto p = pattern<IUIAutomationInvokePattern>(UIA_InvokePatternId);
    if (!p) return false;
    check(p->Invoke(), "Invoke");
    return true;
  }

  bool do_default_action() override {
    auto p = pattern<IUIAutomationLegacyIAccessiblePattern>(UIA_LegacyIAccessiblePatternId);
    if (!p) return false;
    check(p->DoDefaultAction(), "DoDefaultAction");
    return true;
  }

  bool show_context_menu() override {
    ComPtr<IUIAutomationElement3> three;
    if (e_->QueryInterface(__uuidof(IUIAutomationElement3), three.put_void()) != S_OK || !three) return false;
    return three->ShowContextMenu() == S_OK;
  }

  std::optional<int> state_of(int pattern_id) override {
    switch (pattern_id) {
      case PATTERN_SELECTION_ITEM:
        if (auto p = pattern<IUIAutomationSelectionItemPattern>(pattern_id)) {
          BOOL selected = FALSE;
          if (p->get_CurrentIsSelected(&selected) == S_OK) return selected ? 1 : 0;
        }
        break;
      case PATTERN_TOGGLE:
        if (auto p = pattern<IUIAutomationTogglePattern>(pattern_id)) {
          ToggleState state = ToggleState_Off;
          if (p->get_CurrentToggleState(&state) == S_OK) return static_cast<int>(state);
        }
        break;
      case PATTERN_EXPAND_COLLAPSE:
        if (auto p = pattern<IUIAutomationExpandCollapsePattern>(pattern_id)) {
          ExpandCollapseState state = ExpandCollapseState_Collapsed;
          if (p->get_CurrentExpandCollapseState(&state) == S_OK) return static_cast<int>(state);
        }
        break;
    }
    return std::nullopt;
  }

  bool call_acting(int pattern_id) override {
    switch (pattern_id) {
      case PATTERN_SELECTION_ITEM: {
        auto p = pattern<IUIAutomationSelectionItemPattern>(pattern_id);
        return p && p->Select() == S_OK;
      }
      case PATTERN_TOGGLE: {
        auto p = pattern<IUIAutomationTogglePattern>(pattern_id);
        return p && p->Toggle() == S_OK;
      }
      case PATTERN_EXPAND_COLLAPSE: {
        auto p = pattern<IUIAutomationExpandCollapsePattern>(pattern_id);
        return p && p->Expand() == S_OK;
      }
    }
    return false;
  }

  std::optional<std::string> value() override {
    auto p = pattern<IUIAutomationValuePattern>(UIA_ValuePatternId);
    if (!p) return std::nullopt;
    return read_text([&](BSTR* out) { return p->get_CurrentValue(out); });
  }

  bool set_value(const std::string& text) override {
    auto p = pattern<IUIAutomationValuePattern>(UIA_ValuePatternId);
    if (!p) return false;
    const Bstr b(widen(text));
    return b.get() && p->SetValue(b.get()) == S_OK;
  }

  std::optional<double> range_value() override {
    auto p = pattern<IUIAutomationRangeValuePattern>(UIA_RangeValuePatternId);
    double level = 0;
    if (!p || p->get_CurrentValue(&level) != S_OK) return std::nullopt;
    return level;
  }

  std::optional<std::string> text(int limit) override {
    auto p = pattern<IUIAutomationTextPattern>(UIA_TextPatternId);
    if (!p) return std::nullopt;
    auto document =
        maybe<IUIAutomationTextRange>([&](IUIAutomationTextRange** out) { return p->get_DocumentRange(out); });
    if (!document) return std::nullopt;
    return read_text([&](BSTR* out) { return document->GetText(limit, out); });
  }

  std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> headers() override {
    auto p = pattern<IUIAutomationTableItemPattern>(UIA_TableItemPatternId);
    if (!p) return std::nullopt;
    auto row = first_name(maybe<IUIAutomationElementArray>(
        [&](IUIAutomationElementArray** out) { return p->GetCurrentRowHeaderItems(out); }));
    auto column = first_name(maybe<IUIAutomationElementArray>(
        [&](IUIAutomationElementArray** out) { return p->GetCurrentColumnHeaderItems(out); }));
    if (!row && !column) return std::nullopt;
    return std::make_pair(row, column);
  }

  std::optional<Caret> caret(int limit) override;

  void set_focus() override { check(e_->SetFocus(), "SetFocus"); }

  IUIAutomationElement* get() const { return e_.get(); }

 private:
  std::string text_of(HRESULT (STDMETHODCALLTYPE IUIAutomationElement::*reader)(BSTR*)) {
    return read_text([&](BSTR* out) { return (e_.get()->*reader)(out); }).value_or("");
  }
  bool flag(HRESULT (STDMETHODCALLTYPE IUIAutomationElement::*reader)(BOOL*)) {
    BOOL value = FALSE;
    return (e_.get()->*reader)(&value) == S_OK && value;
  }

  // The element's pattern object as its own interface; null when the element lacks it.
  template <class Pattern>
  ComPtr<Pattern> pattern(int pattern_id) {
    return maybe<Pattern>([&](Pattern** out) {
      return e_->GetCurrentPatternAs(pattern_id, __uuidof(Pattern), reinterpret_cast<void**>(out));
    });
  }

  // The name of the first element of a header list, nothing when empty, unnamed or failed.
  static std::optional<std::string> first_name(const ComPtr<IUIAutomationElementArray>& array) {
    int length = 0;
    if (!array || array->get_Length(&length) != S_OK || length < 1) return std::nullopt;
    auto first = maybe<IUIAutomationElement>([&](IUIAutomationElement** out) { return array->GetElement(0, out); });
    if (!first) return std::nullopt;
    auto name = read_text([&](BSTR* out) { return first->get_CurrentName(out); });
    if (!name || name->empty()) return std::nullopt;
    return name;
  }

  ComPtr<IUIAutomationElement> e_;
};

// A search's answer; a search that found nothing may answer no array at all.
class Win32Array final : public UiaElementArray {
 public:
  explicit Win32Array(ComPtr<IUIAutomationElementArray> a) : a_(std::move(a)) {}
  int length() override {
    if (!a_) return 0;
    int n = 0;
    check(a_->get_Length(&n), "get_Length");
    return n;
  }
  UiaElementPtr element(int index) override {
    if (!a_) throw UiaError("no element at " + std::to_string(index));
    return std::make_unique<Win32Element>(obtain<IUIAutomationElement>(
        "GetElement", [&](IUIAutomationElement** out) { return a_->GetElement(index, out); }));
  }

 private:
  ComPtr<IUIAutomationElementArray> a_;
};

// The thread's automation object and what it keeps: the conditions, the raw walker and
// the raw-view cache request, each made on first use.
class Win32Automation final : public UiaAutomation {
 public:
  explicit Win32Automation(ComPtr<IUIAutomation> a) : a_(std::move(a)) {}

  UiaElementPtr element_from_handle(WindowHandle window) override {
    return element("ElementFromHandle", [&](IUIAutomationElement** out) {
      return a_->ElementFromHandle(reinterpret_cast<UIA_HWND>(window), out);
    });
  }
  UiaElementPtr element_from_point(int x, int y) override {
    return element("ElementFromPoint", [&](IUIAutomationElement** out) {
      return a_->ElementFromPoint(POINT{x, y}, out);
    });
  }
  UiaElementPtr focused_element() override {
    return element("GetFocusedElement", [&](IUIAutomationElement** out) { return a_->GetFocusedElement(out); });
  }

  IUIAutomationTreeWalker* raw_walker() {
    return kept(walker_, "get_RawViewWalker",
                [&](IUIAutomationTreeWalker** out) { return a_->get_RawViewWalker(out); });
  }

  IUIAutomationCondition* true_condition() {
    return kept(true_, "CreateTrueCondition",
                [&](IUIAutomationCondition** out) { return a_->CreateTrueCondition(out); });
  }

  IUIAutomationCondition* live_condition() {
    return kept(live_, "CreateOrCondition", [&](IUIAutomationCondition** out) {
      ComPtr<IUIAutomationCondition> polite = live_setting(Polite);
      ComPtr<IUIAutomationCondition> assertive = live_setting(Assertive);
      return a_->CreateOrCondition(polite.get(), assertive.get(), out);
    });
  }

  IUIAutomationCondition* dialog_condition() {
    return kept(dialog_, "CreatePropertyCondition", [&](IUIAutomationCondition** out) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_BOOL;
      v.boolVal = VARIANT_TRUE;
      return a_->CreatePropertyCondition(UIA_IsDialogPropertyId, v, out);
    });
  }

  IUIAutomationCondition* condition(UiaCondition which) {
    switch (which) {
      case UiaCondition::live_region: return live_condition();
      case UiaCondition::dialog: return dialog_condition();
      case UiaCondition::everything: break;
    }
    return true_condition();
  }

  // A cache request that caches nothing, so that a search reaches past the control view.
  IUIAutomationCacheRequest* raw_view_request() {
    return kept(request_, "CreateCacheRequest", [&](IUIAutomationCacheRequest** out) {
      HRESULT hr = a_->CreateCacheRequest(out);
      if (hr == S_OK && *out) hr = (*out)->put_TreeFilter(true_condition());
      return hr;
    });
  }

 private:
  template <class Call>
  static UiaElementPtr element(const char* method, Call call) {
    return std::make_unique<Win32Element>(obtain<IUIAutomationElement>(method, call));
  }

  template <class T, class Call>
  static T* kept(ComPtr<T>& held, const char* method, Call make) {
    if (!held) held = obtain<T>(method, make);
    return held.get();
  }

  ComPtr<IUIAutomationCondition> live_setting(LiveSetting level) {
    return obtain<IUIAutomationCondition>("CreatePropertyCondition", [&](IUIAutomationCondition** out) {
      return a_->CreatePropertyCondition(UIA_LiveSettingPropertyId, int_variant(level), out);
    });
  }

  ComPtr<IUIAutomation> a_;
  ComPtr<IUIAutomationTreeWalker> walker_;
  ComPtr<IUIAutomationCondition> true_, live_, dialog_;
  ComPtr<IUIAutomationCacheRequest> request_;
};

std::unique_ptr<UiaElementArray> Win32Element::find_all(UiaCondition condition) {
  ComPtr<IUIAutomationElementArray> found;
  check(e_->FindAll(TreeScope_Descendants, own().condition(condition), found.put()), "FindAll");
  return std::make_unique<Win32Array>(std::move(found));
}

std::unique_ptr<UiaElementArray> Win32Element::find_all_raw(UiaCondition condition) {
  Win32Automation& a = own();
  ComPtr<IUIAutomationElementArray> found;
  check(e_->FindAllBuildCache(TreeScope_Descendants, a.condition(condition), a.raw_view_request(), found.put()),
        "FindAllBuildCache");
  return std::make_unique<Win32Array>(std::move(found));
}

bool Win32Element::has_children() {
  try {
    IUIAutomationCondition* everything = own().true_condition();
    return static_cast<bool>(maybe<IUIAutomationElement>(
        [&](IUIAutomationElement** out) { return e_->FindFirst(TreeScope_Children, everything, out); }));
  } catch (const UiaError&) {
    return false;
  }
}

UiaElementPtr Win32Element::parent() {
  try {
    IUIAutomationTreeWalker* walker = own().raw_walker();
    auto up = maybe<IUIAutomationElement>(
        [&](IUIAutomationElement** out) { return walker->GetParentElement(e_.get(), out); });
    if (!up) return nullptr;
    return std::make_unique<Win32Element>(std::move(up));
  } catch (const UiaError&) {
    return nullptr;
  }
}

// Steps on text ranges used by the caret reading.
ComPtr<IUIAutomationTextRange> clone(IUIAutomationTextRange* range) {
  return maybe<IUIAutomationTextRange>([&](IUIAutomationTextRange** out) { return range->Clone(out); });
}

int compare_endpoints(IUIAutomationTextRange* range, TextPatternRangeEndpoint endpoint, IUIAutomationTextRange* other,
                      TextPatternRangeEndpoint other_endpoint) {
  int order = 0;
  return range->CompareEndpoints(endpoint, other, other_endpoint, &order) == S_OK ? order : 0;
}

std::optional<std::string> range_text(IUIAutomationTextRange* range, int limit) {
  return read_text([&](BSTR* out) { return range->GetText(limit, out); });
}

std::optional<Caret> Win32Element::caret(int limit) {
  constexpr auto START = TextPatternRangeEndpoint_Start;
  constexpr auto END = TextPatternRangeEndpoint_End;
  auto p = pattern<IUIAutomationTextPattern>(UIA_TextPatternId);
  if (!p) return std::nullopt;
  auto selections =
      maybe<IUIAutomationTextRangeArray>([&](IUIAutomationTextRangeArray** out) { return p->GetSelection(out); });
  auto document =
      maybe<IUIAutomationTextRange>([&](IUIAutomationTextRange** out) { return p->get_DocumentRange(out); });
  if (!selections || !document) return std::nullopt;
  int count = 0;
  if (selections->get_Length(&count) != S_OK || count < 1) return std::nullopt;
  auto selection =
      maybe<IUIAutomationTextRange>([&](IUIAutomationTextRange** out) { return selections->GetElement(0, out); });
  if (!selection) return std::nullopt;
  Caret caret;
  caret.selected = range_text(selection.get(), limit);
  auto line = clone(selection.get());
  if (!line || line->ExpandToEnclosingUnit(TextUnit_Line) != S_OK) return std::nullopt;
  // A browser's line is the page's; keep it inside the control.
  if (compare_endpoints(line.get(), START, document.get(), START) < 0) {
    line->MoveEndpointByRange(START, document.get(), START);
  }
  if (compare_endpoints(line.get(), END, document.get(), END) > 0) {
    line->MoveEndpointByRange(END, document.get(), END);
  }
  std::size_t before = 0;
  if (auto head = clone(line.get())) {
    head->MoveEndpointByRange(END, selection.get(), START);
    const std::wstring wide = widen(range_text(head.get(), COLUMN_TEXT_LIMIT).value_or(""));
    for (wchar_t unit : wide) {
      if (!(unit >= 0xDC00 && unit <= 0xDFFF)) ++before;  // characters, not UTF-16 units
    }
  }
  caret.column = static_cast<int>(before) + 1;
  caret.line = range_text(line.get(), limit);
  return caret;
}

// The thread's automation object; kept for the thread's life and never released, as the
// thread never leaves its apartment.
thread_local Win32Automation* made = nullptr;

Win32Automation& own() {
  if (made) return *made;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // a thread in another apartment stays there
  ComPtr<IUIAutomation> client;
  const HRESULT hr = CoCreateInstance(__uuidof(CUIAutomation), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUIAutomation),
                                      client.put_void());
  if (hr != S_OK || !client) throw UiaError("UI Automation would not start: 0x" + hex(hr), hr);
  made = new Win32Automation(std::move(client));
  return *made;
}

}  // namespace

UiaAutomation& automation() { return own(); }

UiaElementPtr wrap_element(IUIAutomationElement* element) {
  if (!element) throw UiaError("null interface pointer");
  element->AddRef();
  ComPtr<IUIAutomationElement> held;
  *held.put() = element;
  return std::make_unique<Win32Element>(std::move(held));
}

}  // namespace vellora::platform
