// The Windows build's focus log on the system's own event hook: a real window of this test
// changes its name and takes the focus, and the log writes what the system reported for it.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "store/focus_log.h"
#include "store/store_fixture.h"

using namespace vellora;

namespace {

class FocusLogHook : public vellora::testing::WorkingFolderTest {};

// Runs this thread's messages for a while, so the window's events are raised and answered.
void pump_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  MSG message;
  while (std::chrono::steady_clock::now() < end) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

TEST_F(FocusLogHook, TheSystemsEventsForTheWindowAreWritten) {
  HWND window = CreateWindowExW(0, L"STATIC", L"focus log test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  const std::string path = (base_ / "focus.jsonl").string();
  {
    FocusLog log(true, path);
    log.attach(reinterpret_cast<std::uintptr_t>(window));
    ShowWindow(window, SW_SHOW);
    // A control made inside the window by a thread of its own, which raises for its screen
    // reader as its name changes and it takes the focus. (A thread whose message queue
    // existed before the hook was set may not see it at once under Wine.)
    std::thread control([window] {
      HWND field = CreateWindowExW(WS_EX_NOPARENTNOTIFY, L"STATIC", L"field", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20,
                                   window, nullptr, GetModuleHandleW(nullptr), nullptr);
      NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, field, OBJID_WINDOW, CHILDID_SELF);
      NotifyWinEvent(EVENT_OBJECT_FOCUS, field, OBJID_CLIENT, CHILDID_SELF);
      NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, field, OBJID_WINDOW, CHILDID_SELF);
      pump_for(std::chrono::milliseconds(500));
      DestroyWindow(field);
    });
    pump_for(std::chrono::seconds(1));
    control.join();
    pump_for(std::chrono::seconds(2));
    log.close();
  }
  DestroyWindow(window);
  std::ifstream in(path);
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
  bool named = false, focused = false;
  for (const auto& record : records) {
    EXPECT_EQ(record["ev"], "winevent");
    EXPECT_NE(record.value("event", ""), "0x800b") << "location changes are never written";
    if (record.value("event", "") == "foreground") continue;
    // A window's destruction may be told once the window is gone, when there is no class
    // left to read.
    if (record.value("event", "") == "destroy" && record["class"] == "") continue;
    EXPECT_EQ(record["class"], "Static") << record.dump();
    if (record.value("event", "") == "name_change") named = true;
    if (record.value("event", "") == "focus") {
      focused = true;
      EXPECT_EQ(record["obj"], OBJID_CLIENT);
      EXPECT_TRUE(record["focus"].is_null()) << "nothing describes controls in this test";
    }
  }
  EXPECT_TRUE(named);
  EXPECT_TRUE(focused);
}
