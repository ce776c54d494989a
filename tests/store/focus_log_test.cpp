// The focus log on the simulated desktop: which accessibility events are written for the
// watched window and how, the view's own records among them in order, switching on and off,
// and closing with events still queued.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/posix/simulated_desktop.h"
#include "platform/posix/win_event_sim.h"
#include "store/focus_log.h"
#include "store/store_fixture.h"

using namespace vellora;
using json = nlohmann::ordered_json;

namespace {

namespace sim = platform::simulated;

class FocusLogTest : public vellora::testing::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    sim::clear_desktop();
    OUR_WINDOW = sim::add_window({.class_name = "wxWindowNR", .title = "Vellora Project 1. demo"});
    OUR_EDIT = sim::add_window({.parent = OUR_WINDOW, .class_name = "Edit"});
    OTHER_WINDOW = sim::add_window({.class_name = "Notepad", .title = "Untitled - Notepad"});
    OTHER_BUTTON = sim::add_window({.parent = OTHER_WINDOW, .class_name = "Button", .title = "OK"});
  }
  void TearDown() override {
    sim::clear_desktop();
    WorkingFolderTest::TearDown();
  }
  std::string file() const { return (base_ / "focus.jsonl").string(); }
  std::vector<json> records() const {
    std::vector<json> out;
    std::ifstream in(file());
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }
  static void send(std::uint32_t event, std::uintptr_t window, std::int32_t object = -4, std::int32_t child = 0) {
    platform::simulate_win_event({event, window, object, child});
  }
  platform::WindowHandle OUR_WINDOW = 0, OUR_EDIT = 0, OTHER_WINDOW = 0, OTHER_BUTTON = 0;

  static std::vector<std::string> keys(const json& record) {
    std::vector<std::string> out;
    for (const auto& item : record.items()) out.push_back(item.key());
    return out;
  }
};

}  // namespace

// No key that types something is written by its code: only named keys and shortcuts are.
TEST(FocusLogNames, KeysThatTypeAreNeverWrittenByTheirCode) {
  struct Case {
    int code, unicode;
    bool ctrl, alt, shift;
    const char* name;
  } cases[] = {
      {'A', 'a', false, false, false, "char"},
      {'A', 'A', false, false, true, "shift+char"},
      {32, 32, false, false, false, "char"},              // the space bar
      {324, 0, false, false, false, "char"},              // number pad 0
      {333, '9', false, false, false, "char"},            // number pad 9
      {387, '*', false, false, false, "char"},            // number pad operators
      {368, 0, false, false, false, "char"},              // number pad space
      {'E', 0x20AC, true, true, false, "ctrl+alt+char"},  // AltGr+E types a euro sign
      {'7', '{', true, true, false, "ctrl+alt+char"},
      {0, 0x00E9, false, false, false, "char"},   // a letter outside ASCII with no key code
      {'E', 'e', true, false, false, "ctrl+69"},  // shortcuts keep their codes
      {'F', 'f', false, true, false, "alt+70"},
      {324, 0, true, false, false, "ctrl+324"},
      {13, 13, false, false, false, "13"},  // Enter, Tab, Escape, Delete, arrows
      {9, 9, false, false, true, "shift+9"},
      {27, 27, false, false, false, "27"},
      {127, 127, false, false, false, "127"},
      {314, 0, false, false, false, "314"},
      {340, 0, true, true, false, "ctrl+alt+340"},  // Ctrl+Alt+F1
  };
  for (const Case& c : cases)
    EXPECT_EQ(focus_key_name(c.code, c.unicode, c.ctrl, c.alt, c.shift), c.name) << c.code << " " << c.unicode;
}

TEST(FocusLogNames, ShortNamesAndHexadecimalForTheRest) {
  const std::vector<std::pair<std::uint32_t, std::string>> cases = {
      {1, "sound"},          {3, "foreground"}, {23, "minimize_end"},
      {32768, "create"},     {32773, "focus"},  {32793, "live_region_changed"},
      {32779, "0x800b"},     {0x4e, "0x4e"},    {32790, "0x8016"},
      {32801, "drag_start"}, {0, "0x0"},
  };
  for (const auto& [event, label] : cases) EXPECT_EQ(win_event_label(event), label) << event;
}

TEST_F(FocusLogTest, OffByDefaultWithNoHookAndNoFileThenOnAtOnce) {
  FocusLog log(false, file());
  log.attach(OUR_WINDOW);
  EXPECT_FALSE(log.enabled());
  EXPECT_EQ(platform::simulated_hooks(), 0u);
  send(platform::EVENT_FOCUS, OUR_EDIT);
  EXPECT_FALSE(std::filesystem::exists(file()));
  log.set_enabled(true);
  EXPECT_TRUE(log.enabled());
  EXPECT_EQ(log.path(), file());
  EXPECT_EQ(platform::simulated_hooks(), 1u);
  log.set_enabled(false);
  EXPECT_EQ(platform::simulated_hooks(), 0u);
}

TEST_F(FocusLogTest, TheWindowsEventsAndForegroundChangesAreWrittenInOrderWithTheViewsOwn) {
  FocusLog log(true, file(), [] { return std::optional<std::string>("Message, edit, in Vellora"); });
  log.attach(OUR_WINDOW);
  log.event("chat", json{{"focus", "message"}});
  send(platform::EVENT_FOREGROUND, OTHER_WINDOW, 0, 0);
  send(32770, OTHER_BUTTON);  // another application's own event: not written
  send(platform::EVENT_FOREGROUND, OUR_WINDOW, 0, 0);
  send(platform::EVENT_LOCATION_CHANGE, OUR_EDIT);  // too frequent: never written
  send(platform::EVENT_FOCUS, 0);                   // no window: never written
  send(platform::EVENT_FOCUS, OUR_EDIT, -4, 7);
  send(0x4e, OUR_EDIT, 1, 2);
  log.close();
  log.event("app", json{{"focus", "late"}});  // after closing: nothing

  const auto written = records();
  ASSERT_EQ(written.size(), 5u);
  EXPECT_EQ(written[0]["ev"], "chat");
  EXPECT_EQ(written[1]["ev"], "winevent");
  EXPECT_EQ(keys(written[1]), (std::vector<std::string>{"n", "mono", "dt", "ev", "event", "class", "obj", "child",
                                                        "title", "ours", "late"}));
  EXPECT_EQ(written[1]["event"], "foreground");
  EXPECT_EQ(written[1]["title"], "Untitled - Notepad");
  EXPECT_EQ(written[1]["ours"], false);
  EXPECT_EQ(written[2]["class"], "wxWindowNR");
  EXPECT_EQ(written[2]["ours"], true);
  EXPECT_EQ(keys(written[3]),
            (std::vector<std::string>{"n", "mono", "dt", "ev", "event", "class", "obj", "child", "focus", "late"}));
  EXPECT_EQ(written[3]["focus"], "Message, edit, in Vellora");
  EXPECT_EQ(written[3]["class"], "Edit");
  EXPECT_EQ(written[3]["obj"], -4);
  EXPECT_EQ(written[3]["child"], 7);
  EXPECT_GE(written[3]["late"].get<double>(), 0.0);
  EXPECT_EQ(written[4]["event"], "0x4e");
  EXPECT_FALSE(written[4].contains("focus"));
}

TEST_F(FocusLogTest, AFocusNobodyCanDescribeIsNullAndAFailedDescriptionIsAnError) {
  int calls = 0;
  FocusLog log(true, file(), [&]() -> std::optional<std::string> {
    if (++calls == 1) return std::nullopt;
    throw std::runtime_error("automation is gone");
  });
  log.attach(OUR_WINDOW);
  send(platform::EVENT_FOCUS, OUR_EDIT);
  send(platform::EVENT_FOCUS, OUR_EDIT);
  send(platform::EVENT_FOCUS, OUR_EDIT);
  log.close();
  const auto written = records();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_TRUE(written[0]["focus"].is_null());
  for (int i : {1, 2}) {
    EXPECT_EQ(keys(written[i]), (std::vector<std::string>{"n", "mono", "dt", "ev", "error"}));
    EXPECT_EQ(written[i]["error"], "automation is gone");
  }
}

TEST_F(FocusLogTest, ClosingWritesWhatIsStillQueued) {
  FocusLog log(true, file(), [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::optional<std::string>("slow");
  });
  log.attach(OUR_WINDOW);
  for (int i = 0; i < 5; ++i) send(platform::EVENT_FOCUS, OUR_EDIT, -4, i);
  log.close();
  const auto written = records();
  ASSERT_EQ(written.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(written[i]["child"], i);
  EXPECT_EQ(platform::simulated_hooks(), 0u);
}
