// A UI Automation client in a process of its own, as a screen reader is: it listens for
// notification events anywhere on the desktop and prints the first one it hears.
// notification_listener MILLISECONDS prints "listening" once its handler is in place (or
// "cannot listen: CALL HRESULT"), then "heard KIND PROCESSING TEXT|ACTIVITY" or "nothing".
#include <windows.h>
#include <uiautomation.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/com.h"

using vellora::platform::ComPtr;
using vellora::platform::take_bstr;

namespace {

class Handler final : public IUIAutomationNotificationEventHandler {
 public:
  Handler() : heard_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Handler() { CloseHandle(heard_); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IUIAutomationNotificationEventHandler)) {
      *out = static_cast<IUIAutomationNotificationEventHandler*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on main's stack
  HRESULT STDMETHODCALLTYPE HandleNotificationEvent(IUIAutomationElement*, NotificationKind kind,
                                                    NotificationProcessing processing, BSTR text,
                                                    BSTR activity) override {
    if (!said_.exchange(true)) {
      line_ = "heard " + std::to_string(kind) + " " + std::to_string(processing) + " " +
              take_bstr(SysAllocString(text)) + "|" + take_bstr(SysAllocString(activity));
      SetEvent(heard_);
    }
    return S_OK;
  }
  HANDLE heard() const { return heard_; }
  const std::string& line() const { return line_; }

 private:
  std::atomic<ULONG> refs_{1};
  std::atomic<bool> said_{false};
  HANDLE heard_;
  std::string line_;
};

int cannot(const char* call, HRESULT hr) {
  std::printf("cannot listen: %s %08lx\n", call, static_cast<unsigned long>(hr));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const DWORD wait = argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 10000;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ComPtr<IUIAutomation> client;
  HRESULT hr = CoCreateInstance(__uuidof(CUIAutomation8), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUIAutomation),
                                client.put_void());
  if (hr != S_OK) return cannot("CoCreateInstance", hr);
  ComPtr<IUIAutomation5> five;
  if ((hr = client->QueryInterface(__uuidof(IUIAutomation5), five.put_void())) != S_OK) {
    return cannot("QueryInterface", hr);
  }
  ComPtr<IUIAutomationElement> desktop;
  if ((hr = client->GetRootElement(desktop.put())) != S_OK) return cannot("GetRootElement", hr);
  Handler handler;
  if ((hr = five->AddNotificationEventHandler(desktop.get(), TreeScope_Subtree, nullptr, &handler)) != S_OK) {
    return cannot("AddNotificationEventHandler", hr);
  }
  std::printf("listening\n");
  std::fflush(stdout);
  const bool heard = WaitForSingleObject(handler.heard(), wait) == WAIT_OBJECT_0;
  five->RemoveNotificationEventHandler(desktop.get(), &handler);
  std::printf("%s\n", heard ? handler.line().c_str() : "nothing");
  std::fflush(stdout);
  return heard ? 0 : 1;
}
