// The notifier's UI Automation provider, called through its interface as UI Automation
// would, and the notification raised on it.
#include <windows.h>
#include <oleauto.h>
#include <uiautomation.h>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/process.h"
#include "ui/notifier.h"

using namespace vellora::ui;

namespace {
// A sink whose own procedure notes every WM_GETOBJECT it sees.
class RecordingSink : public wxStaticText {
 public:
  explicit RecordingSink(wxWindow* parent) : wxStaticText(parent, wxID_ANY, "", wxDefaultPosition, wxSize(1, 1)) {}
  std::vector<LONG> object_ids;
  WXLRESULT MSWWindowProc(WXUINT msg, WXWPARAM wparam, WXLPARAM lparam) override {
    if (msg == WM_GETOBJECT) object_ids.push_back(static_cast<LONG>(static_cast<DWORD>(lparam)));
    return wxStaticText::MSWWindowProc(msg, wparam, lparam);
  }
};

HRESULT query(IRawElementProviderSimple* p, REFIID iid, void** out) { return p->QueryInterface(iid, out); }
// The lines a child prints, read on a thread of their own while this thread pumps the
// window messages through which the child's UI Automation reaches the sink.
class ChildLines {
 public:
  explicit ChildLines(vellora::platform::ChildProcess& child)
      : reader_([this, &child] {
          char buffer[256];
          while (std::size_t n = child.read_stdout(buffer, sizeof buffer)) {
            std::lock_guard lock(mutex_);
            text_.append(buffer, n);
          }
        }) {}
  ~ChildLines() { reader_.join(); }
  // The next whole line, or "" when none came within `limit`.
  std::string next(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard lock(mutex_);
        if (auto at = text_.find('\n'); at != std::string::npos) {
          std::string line = text_.substr(0, at);
          text_.erase(0, at + 1);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          return line;
        }
      }
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

 private:
  std::mutex mutex_;
  std::string text_;
  std::thread reader_;
};

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }
}  // namespace

TEST(NotifierProvider, AScreenReaderInAnotherProcessHearsTheNotification) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Speaker");
  auto* sink = new RecordingSink(frame);
  frame->Show();
  auto notifier = std::make_unique<Notifier>(sink, "Conversation");
  vellora::platform::SpawnOptions listener;
  listener.argv = {NOTIFICATION_LISTENER, "10000"};
  auto started = vellora::platform::spawn(listener);
  ASSERT_TRUE(started) << started.message;
  auto& child = *started.process;
  std::string line;
  {
    ChildLines lines(child);
    line = lines.next(std::chrono::seconds(20));
    if (line == "listening") {
      EXPECT_EQ(notifier->say("Reply ready", MOST_RECENT, "reply"), S_OK);
      line = lines.next(std::chrono::seconds(15));
    }
    if (!child.wait_for(std::chrono::seconds(15))) child.kill();
  }
  notifier->close();
  frame->Destroy();
  if (under_wine() && line == "cannot listen: AddNotificationEventHandler 80004001") {
    GTEST_SKIP() << "Wine 10's IUIAutomation5::AddNotificationEventHandler is a stub (E_NOTIMPL), and its "
                    "UiaRaiseNotificationEvent a stub that logs its arguments and answers S_OK: no notification "
                    "reaches another process";
  }
  EXPECT_EQ(line, "heard " + std::to_string(NotificationKind_Other) + " " +
                      std::to_string(NotificationProcessing_MostRecent) + " Reply ready|reply");
}

TEST(NotifierProvider, AnswersLikeATextElementAndOutlivesCloseWhileHeld) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Speaker");
  auto* sink = new RecordingSink(frame);
  auto hwnd = static_cast<HWND>(sink->GetHWND());
  auto own_procedure = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
  auto notifier = std::make_unique<Notifier>(sink, "Conversation");
  EXPECT_NE(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), own_procedure) << "the sink is subclassed";

  auto* p = static_cast<IRawElementProviderSimple*>(notifier_provider(*notifier));
  ASSERT_NE(p, nullptr);

  void* out = nullptr;
  EXPECT_EQ(query(p, __uuidof(IUnknown), &out), S_OK);
  EXPECT_EQ(out, p);
  EXPECT_EQ(query(p, __uuidof(IRawElementProviderSimple), &out), S_OK);
  EXPECT_EQ(p->Release(), 2u);
  EXPECT_EQ(p->Release(), 1u);
  out = p;
  EXPECT_EQ(query(p, __uuidof(IDispatch), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(p->AddRef(), 2u) << "a refused interface leaves the count alone";

  ProviderOptions options{};
  EXPECT_EQ(p->get_ProviderOptions(&options), S_OK);
  EXPECT_EQ(options, ProviderOptions_ServerSideProvider | ProviderOptions_UseComThreading);
  IUnknown* pattern = p;
  EXPECT_EQ(p->GetPatternProvider(UIA_InvokePatternId, &pattern), S_OK);
  EXPECT_EQ(pattern, nullptr);

  VARIANT v;
  ASSERT_EQ(p->GetPropertyValue(UIA_NamePropertyId, &v), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::wstring(v.bstrVal), L"Conversation");
  SysFreeString(v.bstrVal);
  ASSERT_EQ(p->GetPropertyValue(UIA_ControlTypePropertyId, &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, UIA_TextControlTypeId);
  ASSERT_EQ(p->GetPropertyValue(UIA_RuntimeIdPropertyId, &v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  // The host's own provider is UI Automation's provider for the sink window.
  IRawElementProviderSimple* host = nullptr;
  ASSERT_EQ(p->get_HostRawElementProvider(&host), S_OK);
  ASSERT_NE(host, nullptr);
  host->Release();

  // A WM_GETOBJECT for another object id reaches the control's own procedure unchanged.
  SendMessageW(hwnd, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
  ASSERT_FALSE(sink->object_ids.empty());
  EXPECT_EQ(sink->object_ids.back(), OBJID_CLIENT);

  // The raise is there on every system the program supports (Windows 10 1709 and later,
  // Wine 10), and accepts the provider and the documented arguments.
  ASSERT_NE(GetProcAddress(GetModuleHandleW(L"uiautomationcore.dll"), "UiaRaiseNotificationEvent"), nullptr);
  EXPECT_EQ(notifier->say("Ready", ALL, "status"), S_OK);
  EXPECT_EQ(notifier->say("Replaced", MOST_RECENT, "status"), S_OK);

  notifier->close();
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), own_procedure) << "its own procedure is back";
  EXPECT_EQ(notifier->say("late"), ELEMENT_NOT_AVAILABLE);
  // The client's reference keeps the object alive; it now answers "element not available".
  EXPECT_EQ(p->GetPropertyValue(UIA_NamePropertyId, &v), ELEMENT_NOT_AVAILABLE);
  EXPECT_EQ(v.vt, VT_EMPTY);
  notifier.reset();
  EXPECT_EQ(p->GetPropertyValue(UIA_ControlTypePropertyId, &v), ELEMENT_NOT_AVAILABLE)
      << "still alive after the notifier is gone";
  EXPECT_EQ(p->Release(), 0u);
  frame->Destroy();
}
