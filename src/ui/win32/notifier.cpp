// A minimal server-side UI Automation provider (IRawElementProviderSimple), served from the
// sink window's WM_GETOBJECT, on which every notification is raised. UiaRaiseNotificationEvent
// is looked up at run time, since Windows before 10 version 1709 lacks it.
#include <windows.h>
#include <oleauto.h>
#include <uiautomation.h>

#include <wx/window.h>

#include <atomic>

#include "platform/win32/com.h"
#include "platform/win32/proc.h"
#include "platform/win32/wide.h"
#include "ui/notifier.h"

namespace vellora::ui {
namespace {

static_assert(ELEMENT_NOT_AVAILABLE == static_cast<std::int32_t>(UIA_E_ELEMENTNOTAVAILABLE));
static_assert(ALL == NotificationProcessing_All && MOST_RECENT == NotificationProcessing_MostRecent);

const wchar_t* const kProp = L"VelloraNotifier";
const wchar_t* const kPreviousProp = L"VelloraNotifierPrevious";

using RaiseFn = HRESULT(WINAPI*)(IRawElementProviderSimple*, NotificationKind, NotificationProcessing, BSTR, BSTR);

RaiseFn raise_notification() {
  static const RaiseFn raise =
      platform::proc<RaiseFn>(platform::system_library(L"uiautomationcore.dll"), "UiaRaiseNotificationEvent");
  return raise;
}

// The COM object. Its lifetime follows its reference count: the notifier holds one
// reference until close, and a client that still holds one after that keeps the memory
// alive and is answered "element not available".
class Provider final : public IRawElementProviderSimple {
 public:
  Provider(HWND hwnd, std::wstring name) : hwnd_(hwnd), name_(std::move(name)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IRawElementProviderSimple)) {
      *out = static_cast<IRawElementProviderSimple*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* out) override {
    if (!out) return E_POINTER;
    *out = static_cast<ProviderOptions>(0);
    if (!live_) return UIA_E_ELEMENTNOTAVAILABLE;
    *out = static_cast<ProviderOptions>(ProviderOptions_ServerSideProvider | ProviderOptions_UseComThreading);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return live_ ? S_OK : UIA_E_ELEMENTNOTAVAILABLE;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    if (!live_) return UIA_E_ELEMENTNOTAVAILABLE;
    if (property == UIA_NamePropertyId) {
      out->vt = VT_BSTR;
      out->bstrVal = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    } else if (property == UIA_ControlTypePropertyId) {
      out->vt = VT_I4;
      out->lVal = UIA_TextControlTypeId;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!live_) return UIA_E_ELEMENTNOTAVAILABLE;
    return UiaHostProviderFromHwnd(hwnd_, out);
  }

  void retire() { live_ = false; }

 private:
  ~Provider() = default;

  std::atomic<ULONG> refs_{1};
  std::atomic<bool> live_{true};
  HWND hwnd_;
  std::wstring name_;
};

}  // namespace

struct Notifier::Impl {
  HWND hwnd = nullptr;
  WNDPROC previous = nullptr;
  Provider* provider = nullptr;
};

namespace {
LRESULT CALLBACK sink_procedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* impl = static_cast<Notifier::Impl*>(GetPropW(hwnd, kProp));
  if (impl && impl->provider && msg == WM_GETOBJECT &&
      static_cast<LONG>(static_cast<DWORD>(lparam)) == UiaRootObjectId) {
    return UiaReturnRawElementProvider(hwnd, wparam, lparam, impl->provider);
  }
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kPreviousProp));
  if (!previous) return DefWindowProcW(hwnd, msg, wparam, lparam);
  return CallWindowProcW(previous, hwnd, msg, wparam, lparam);
}
}  // namespace

Notifier::Notifier(wxWindow* sink, std::string name) : name_(std::move(name)), impl_(std::make_unique<Impl>()) {
  impl_->hwnd = sink ? static_cast<HWND>(sink->GetHWND()) : nullptr;
  impl_->provider = new Provider(impl_->hwnd, platform::widen(name_));
  if (impl_->hwnd) {
    SetPropW(impl_->hwnd, kProp, impl_.get());
    impl_->previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(impl_->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&sink_procedure)));
    SetPropW(impl_->hwnd, kPreviousProp, reinterpret_cast<HANDLE>(impl_->previous));
  }
}

Notifier::~Notifier() { close(); }

std::int32_t Notifier::say(const std::string& text, int processing, const std::string& activity) {
  if (closed_) return ELEMENT_NOT_AVAILABLE;
  const RaiseFn raise = raise_notification();
  if (!raise) return E_NOTIMPL;
  const platform::Bstr b_text(platform::widen(text));
  const platform::Bstr b_activity(platform::widen(activity));
  return raise(impl_->provider, NotificationKind_Other, static_cast<NotificationProcessing>(processing), b_text.get(),
               b_activity.get());
}

void Notifier::close() {
  if (closed_) return;
  closed_ = true;
  Provider* provider = impl_->provider;
  if (impl_->hwnd) {
    // Tell UI Automation the window's provider is going away, then disconnect it.
    UiaReturnRawElementProvider(impl_->hwnd, 0, 0, nullptr);
  }
  UiaDisconnectProvider(provider);
  provider->retire();
  if (impl_->hwnd) {
    // Give the window its own procedure back. When someone subclassed it after us, our
    // procedure stays in the chain and only passes messages on.
    RemovePropW(impl_->hwnd, kProp);
    auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(impl_->hwnd, GWLP_WNDPROC));
    if (current == &sink_procedure) {
      SetWindowLongPtrW(impl_->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(impl_->previous));
      RemovePropW(impl_->hwnd, kPreviousProp);
    }
  }
  impl_->provider = nullptr;
  provider->Release();
}

void* notifier_provider(Notifier& notifier) {
  return notifier.impl_ ? static_cast<IRawElementProviderSimple*>(notifier.impl_->provider) : nullptr;
}

}  // namespace vellora::ui
