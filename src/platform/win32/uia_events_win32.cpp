// Windows: the announcement handlers are COM objects of our own: a pointer to a function
// table of four entries (QueryInterface, AddRef, Release and the handler method) followed
// by our relay to the caller's functions. Their lifetime is the process's: an event may
// arrive after its removal has returned, so a removed handler is only switched off.
#include <windows.h>
#include <oleauto.h>
#include <uiautomation.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/uia_events.h"
#include "platform/win32/com.h"
#include "platform/win32/uia_element.h"

namespace vellora::platform {
namespace {

// {146C3C17-F12E-4E22-8C27-F894B9B79C69}
constexpr GUID AUTOMATION_EVENT_HANDLER = {
    0x146c3c17, 0xf12e, 0x4e22, {0x8c, 0x27, 0xf8, 0x94, 0xb9, 0xb7, 0x9c, 0x69}};
// {C7CB2637-E6C2-4D0C-85DE-4948C02175C7}
constexpr GUID NOTIFICATION_EVENT_HANDLER = {
    0xc7cb2637, 0xe6c2, 0x4d0c, {0x85, 0xde, 0x49, 0x48, 0xc0, 0x21, 0x75, 0xc7}};
// {00000000-0000-0000-C000-000000000046}
constexpr GUID UNKNOWN = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {E22AD333-B25F-460C-83D0-0581107395C9}
constexpr GUID AUTOMATION8_CLASS = {0xe22ad333, 0xb25f, 0x460c, {0x83, 0xd0, 0x05, 0x81, 0x10, 0x73, 0x95, 0xc9}};
// {25F700C8-D816-4057-A9DC-3CBDEE77E256}
constexpr GUID AUTOMATION5 = {0x25f700c8, 0xd816, 0x4057, {0xa9, 0xdc, 0x3c, 0xbd, 0xee, 0x77, 0xe2, 0x56}};

constexpr int LIVE_REGION_CHANGED = 20024;
constexpr int PROCESS_ID_PROPERTY = 30002;
constexpr int NAME_PROPERTY = 30005;

// The caller's functions, switched off when the registration ends.
struct Relay {
  std::mutex mutex;
  AnnouncementHandlers handlers;
  bool on = true;

  AnnouncementHandlers now() {
    std::lock_guard lock(mutex);
    return on ? handlers : AnnouncementHandlers{};
  }
  void off() {
    std::lock_guard lock(mutex);
    on = false;
    handlers = {};
  }
};

struct Sink;

struct SinkTable {
  HRESULT(STDMETHODCALLTYPE* query_interface)(Sink*, const GUID*, void**);
  ULONG(STDMETHODCALLTYPE* add_ref)(Sink*);
  ULONG(STDMETHODCALLTYPE* release)(Sink*);
  void* handle;  // the handler method, of the sink's own kind
};

struct Sink {
  const SinkTable* table;
  const GUID* own_id;
  Relay* relay;
};

HRESULT STDMETHODCALLTYPE sink_query(Sink* self, const GUID* id, void** out) {
  if (!out) return E_POINTER;
  if (std::memcmp(id, &UNKNOWN, sizeof(GUID)) == 0 || std::memcmp(id, self->own_id, sizeof(GUID)) == 0) {
    *out = self;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE sink_count(Sink*) { return 1; }

HRESULT STDMETHODCALLTYPE live_region_event(Sink* self, IUIAutomationElement* sender, EVENTID) {
  try {
    AnnouncementHandlers h = self->relay->now();
    if (sender && h.live_region) {
      UiaElementPtr element = wrap_element(sender);
      h.live_region(*element);
    }
  } catch (...) {
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE notification_event(Sink* self, IUIAutomationElement* sender, int, int, BSTR display, BSTR) {
  try {
    AnnouncementHandlers h = self->relay->now();
    if (sender && display && h.notification) {
      const std::wstring wide(display, SysStringLen(display));
      std::string text;
      const int n =
          WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
      text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
      if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
      }
      UiaElementPtr element = wrap_element(sender);
      h.notification(*element, text);
    }
  } catch (...) {
  }
  return S_OK;
}

const SinkTable LIVE_REGION_TABLE = {sink_query, sink_count, sink_count, reinterpret_cast<void*>(live_region_event)};
const SinkTable NOTIFICATION_TABLE = {sink_query, sink_count, sink_count, reinterpret_cast<void*>(notification_event)};

std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
  return text;
}

class Win32Registration final : public AnnouncementRegistration {
 public:
  Win32Registration(AnnouncementHandlers handlers, std::string& failure) {
    joined_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    relay_ = new Relay;  // never freed, like the sinks that point at it
    relay_->handlers = std::move(handlers);
    live_ = new Sink{&LIVE_REGION_TABLE, &AUTOMATION_EVENT_HANDLER, relay_};
    notification_ = new Sink{&NOTIFICATION_TABLE, &NOTIFICATION_EVENT_HANDLER, relay_};
    HRESULT hr =
        CoCreateInstance(AUTOMATION8_CLASS, nullptr, CLSCTX_INPROC_SERVER, AUTOMATION5, automation_.put_void());
    if (hr != S_OK || !automation_) {
      end();
      throw UiaError("UI Automation 5 would not start: 0x" + hex(hr), hr);
    }
    try {
      step(automation_->GetRootElement(root_.put()), "GetRootElement");
      step(automation_->CreateCacheRequest(cache_.put()), "CreateCacheRequest");
      step(cache_->AddProperty(PROCESS_ID_PROPERTY), "AddProperty");
      step(cache_->AddProperty(NAME_PROPERTY), "AddProperty");
      step(automation_->AddAutomationEventHandler(LIVE_REGION_CHANGED, root_.get(), TreeScope_Subtree, cache_.get(),
                                                  reinterpret_cast<IUIAutomationEventHandler*>(live_)),
           "AddAutomationEventHandler");
      live_registered_ = true;
      step(automation_->AddNotificationEventHandler(
               root_.get(), TreeScope_Subtree, cache_.get(),
               reinterpret_cast<IUIAutomationNotificationEventHandler*>(notification_)),
           "AddNotificationEventHandler");
      notification_registered_ = true;
    } catch (const UiaError& e) {
      failure = e.what();
    }
  }

  ~Win32Registration() override { end(); }

  std::vector<std::string> registered() const override {
    std::vector<std::string> what;
    if (live_registered_) what.push_back("live regions");
    if (notification_registered_) what.push_back("notifications");
    return what;
  }

 private:
  static void step(HRESULT hr, const char* method) {
    if (hr != S_OK) throw UiaError(std::string(method) + " failed: 0x" + hex(hr), hr);
  }

  void end() {
    if (automation_ && root_) {
      if (live_registered_) {
        automation_->RemoveAutomationEventHandler(LIVE_REGION_CHANGED, root_.get(),
                                                  reinterpret_cast<IUIAutomationEventHandler*>(live_));
      }
      if (notification_registered_) {
        automation_->RemoveNotificationEventHandler(
            root_.get(), reinterpret_cast<IUIAutomationNotificationEventHandler*>(notification_));
      }
    }
    live_registered_ = notification_registered_ = false;
    if (relay_) relay_->off();
    cache_.reset();
    root_.reset();
    automation_.reset();
    if (!ended_ && joined_) CoUninitialize();
    ended_ = true;
  }

  Relay* relay_ = nullptr;
  Sink* live_ = nullptr;
  Sink* notification_ = nullptr;
  ComPtr<IUIAutomation5> automation_;
  ComPtr<IUIAutomationElement> root_;
  ComPtr<IUIAutomationCacheRequest> cache_;
  bool live_registered_ = false;
  bool notification_registered_ = false;
  bool ended_ = false;
  bool joined_ = false;  // this registration joined the apartment, so it leaves it
};

}  // namespace

std::unique_ptr<AnnouncementRegistration> register_announcements(AnnouncementHandlers handlers, std::string& failure) {
  failure.clear();
  return std::make_unique<Win32Registration>(std::move(handlers), failure);
}

}  // namespace vellora::platform
