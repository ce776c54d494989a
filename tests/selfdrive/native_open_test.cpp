// Starting applications, opening addresses and opening tray applications through the
// keyboard-and-mouse channel, over a scripted opening side.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "selfdrive/acting_fixture.h"

namespace vellora::selfdrive {
namespace {

namespace in = platform::input;
namespace sim = vellora::testing::sim;
namespace sim_input = vellora::testing::sim_input;

// Answers the test scripts; every call is counted by name.
class ScriptedOpening final : public Opening {
 public:
  std::vector<WindowHandle> visible_windows() override {
    called("visible_windows");
    return {};
  }
  Titles window_titles() override {
    called("window_titles");
    return titles;
  }
  void start(const std::string& path) override {
    called("start " + path);
    if (refusal) throw std::runtime_error(*refusal);
  }
  void open_address(const std::string& url) override {
    called("open_address " + url);
    if (refusal) throw std::runtime_error(*refusal);
  }
  std::optional<WindowHandle> wait_for_new_window(const std::vector<WindowHandle>&, double timeout,
                                                  const PollCheck& check) override {
    called("wait_for_new_window " + std::to_string(static_cast<int>(timeout)));
    poll(check);
    return new_window;
  }
  std::optional<Shown> wait_for_shown_window(const Titles&, WindowHandle, double timeout,
                                             std::optional<unsigned long> ignore, const PollCheck& check) override {
    called("wait_for_shown_window " + std::to_string(timeout).substr(0, 4) + (ignore ? " ignoring the shell" : ""));
    poll(check);
    if (shown.empty()) return std::nullopt;
    const std::optional<Shown> next = shown.front();
    shown.erase(shown.begin());
    return next;
  }
  std::optional<unsigned long> shell_pid() override { return 77; }
  void press(const std::string& label) override {
    called("press " + label);
    if (press_refusal) throw platform::UiaError(*press_refusal);
  }
  void ask_for_menu(const std::string& label) override {
    called("ask_for_menu " + label);
    menu_up = true;
  }
  std::optional<WindowHandle> wait_for_menu(std::optional<unsigned long>, double, const PollCheck& check) override {
    called("wait_for_menu");
    poll(check);
    return menu_up ? std::optional<WindowHandle>(0x5000) : std::nullopt;
  }
  std::vector<std::string> menu_items(WindowHandle) override { return items; }
  std::optional<std::string> opening_item(const std::vector<std::string>& names, const std::string&) override {
    for (const std::string& n : names)
      if (n == "Show" || n == "Open") return n;
    return std::nullopt;
  }
  void choose(WindowHandle, const std::string& name) override {
    called("choose " + name);
    if (choose_refusal) throw platform::UiaError(*choose_refusal);
  }

  void called(const std::string& what) { calls.push_back(what); }
  // A wait polls once, with the check the channel handed it.
  void poll(const PollCheck& check) {
    ++waits;
    if (check) check();
  }

  std::vector<std::string> calls;
  Titles titles;
  std::optional<std::string> refusal;
  std::optional<std::string> press_refusal;
  std::optional<std::string> choose_refusal;
  std::optional<WindowHandle> new_window;
  std::vector<std::optional<Shown>> shown;  // what each wait answers in turn; then nothing
  bool menu_up = false;
  std::vector<std::string> items;
  int waits = 0;
};

class Opening_ : public vellora::testing::ActingTest {
 protected:
  ScriptedOpening opening;
  NativeChannel opener{sight, pace, opening};
  bool escaped() {
    for (const in::Record& r : records())
      if (r.vk == in::VKEY_ESCAPE) return true;
    return false;
  }
};

TEST_F(Opening_, ALaunchAnswersTheNewWindowOrThatNoneAppeared) {
  const WindowHandle app = sim::add_window({.title = "Calculator"});
  opening.new_window = app;
  const ActionResult opened = opener.launch("C:\\calc.lnk");
  EXPECT_EQ(opened.landed, true);
  EXPECT_EQ(opened.detail, "opened Calculator");
  EXPECT_EQ(opening.calls,
            (std::vector<std::string>{"visible_windows", "start C:\\calc.lnk", "wait_for_new_window 20"}));

  opening.new_window.reset();
  const ActionResult nothing = opener.launch("C:\\calc.lnk");
  EXPECT_EQ(nothing.landed, std::nullopt);
  EXPECT_EQ(nothing.detail, "it was started, but no new window appeared in twenty seconds");

  opening.refusal = "The system cannot find the file specified.";
  try {
    opener.launch("C:\\gone.lnk");
    FAIL();
  } catch (const ChannelError& e) {
    EXPECT_STREQ(e.what(), "Windows would not start it: The system cannot find the file specified.");
  }
}

TEST_F(Opening_, AnAddressOpenedBehindTheWindowInFrontSaysWhichWindowKeptTheFront) {
  const WindowHandle browser = sim::add_window({.title = "Example - Browser"});
  opening.shown = {Shown{browser, true}};
  EXPECT_EQ(opener.launch_url("https://example.com").detail, "opened https://example.com in the browser");
  opening.shown = {Shown{browser, false}};
  EXPECT_EQ(opener.launch_url("https://example.com").detail,
            "opened https://example.com in the browser, but Notes is still in front. Windows refused it the "
            "foreground. Call list_targets and work on it by its own key, not as the window in front");
  sim::set_foreground(platform::NO_WINDOW);
  opening.shown = {Shown{browser, false}};
  EXPECT_EQ(opener.launch_url("https://example.com").detail,
            "opened https://example.com in the browser, but it did not come forward. Windows refused it the "
            "foreground. Call list_targets and work on it by its own key, not as the window in front");
  const ActionResult nothing = opener.launch_url("https://example.com");
  EXPECT_EQ(nothing.detail, "the address was handed to the browser, but no window came forward in twenty seconds");
  opening.refusal = "Access is denied.";
  EXPECT_THROW(opener.launch_url("https://example.com"), ChannelError);
}

TEST_F(Opening_, OnlyAWebAddressIsHandedToTheShell) {
  const WindowHandle browser = sim::add_window({.title = "Example - Browser"});
  for (const char* url : {"HTTPS://example.com/a", "http://example.com"}) {
    opening.shown = {Shown{browser, true}};
    EXPECT_EQ(opener.launch_url(url).landed, true) << url;
  }
  opening.calls.clear();
  for (const char* url : {"C:\\Windows\\System32\\calc.exe", "\\\\server\\share\\run.exe", "file:///C:/x.exe",
                          "ms-settings:", "javascript:alert(1)", "https://", " https://example.com", ""}) {
    try {
      opener.launch_url(url);
      ADD_FAILURE() << url;
    } catch (const ChannelError& e) {
      EXPECT_STREQ(e.what(), "Only a web address that starts with http:// or https:// can be opened in the browser.");
    }
  }
  // What the shell would read as more than one address, or as none.
  for (const char* url :
       {"https://example.com/a b", "https://example.com/\"x\" --flag", "https://example.com/'x'", "https://ex.com/`id`",
        "https://example.com/\tx", "https://example.com/\nx", "https://example.com/\x7f", "https:///path",
        "https://user@/x", "https://:8080/x", "https://?q=1", "https://#top", "https://[]/x", "https://\\share"}) {
    try {
      opener.launch_url(url);
      ADD_FAILURE() << url;
    } catch (const ChannelError& e) {
      EXPECT_STREQ(e.what(),
                   "That web address holds spaces, quotes or control characters, or names no site, so it was not "
                   "opened.")
          << url;
    }
  }
  EXPECT_TRUE(opening.calls.empty()) << "nothing reached the shell";
  for (const char* url : {"https://user@example.com:8443/a?b=c#d", "http://[::1]:8080/", "https://example.com?q=%20"}) {
    opening.shown = {Shown{browser, true}};
    EXPECT_EQ(opener.launch_url(url).landed, true) << url;
  }
}

TEST_F(Opening_, ATrayIconOpensItsWindowByThePressOrThroughItsMenusShowItem) {
  const WindowHandle app = sim::add_window({.title = "Backup"});
  opening.shown = {Shown{app, true}};
  EXPECT_EQ(opener.open_from_tray("Backup 2.1").detail, "opened Backup from its tray icon");

  opening.calls.clear();
  opening.items = {"Settings", "Show", "Exit"};
  opening.shown = {std::nullopt, Shown{app, true}};
  const ActionResult shown = opener.open_from_tray("Backup 2.1");
  EXPECT_EQ(shown.landed, true);
  EXPECT_EQ(shown.evidence, MOVED);
  EXPECT_EQ(shown.detail, "opened Backup through Show in its tray menu");
  EXPECT_EQ(opening.calls, (std::vector<std::string>{"window_titles", "press Backup 2.1",
                                                     "wait_for_shown_window 4.00 ignoring the shell", "wait_for_menu",
                                                     "ask_for_menu Backup 2.1", "wait_for_menu", "choose Show",
                                                     "wait_for_shown_window 10.0 ignoring the shell"}));
  EXPECT_FALSE(escaped()) << "a chosen item closes its own menu";
}

TEST_F(Opening_, ATrayMissClosesTheMenuAndSaysWhatItOffered) {
  opening.items = {"Settings", "Exit"};
  const ActionResult miss = opener.open_from_tray("Clock");
  EXPECT_EQ(miss.landed, std::nullopt);
  EXPECT_EQ(miss.evidence, NO_EVIDENCE);
  EXPECT_EQ(miss.detail,
            "pressed the Clock tray icon, but no window came forward, and its tray menu has no Open or Show item. It "
            "offers: Settings, Exit. Do not try again: tell the user, who can open it from the tray themselves");
  EXPECT_TRUE(escaped()) << "the open menu holds the keyboard until Escape";

  sim_input::reset();
  opening.items = {"Open"};
  opening.choose_refusal = "The menu item Open would not be chosen.";
  EXPECT_EQ(opener.open_from_tray("Clock").detail,
            "pressed the Clock tray icon, but no window came forward, and Open in its tray menu could not be chosen: "
            "The menu item Open would not be chosen.. Do not try again: tell the user, who can open it from the tray "
            "themselves");
  EXPECT_TRUE(escaped());

  opening.choose_refusal.reset();
  EXPECT_EQ(opener.open_from_tray("Clock").detail,
            "pressed the Clock tray icon, but no window came forward, and choosing Open in its tray menu brought none "
            "forward either. Do not try again: tell the user, who can open it from the tray themselves");

  opening.press_refusal = "The tray icon Clock is not there any more.";
  try {
    opener.open_from_tray("Clock");
    FAIL();
  } catch (const ChannelError& e) {
    EXPECT_STREQ(e.what(), "The tray icon Clock is not there any more.");
  }
}

TEST_F(Opening_, EveryOpeningWaitTakesTheStopAndNothingFollowsItAndEachIsHeldByAPause) {
  struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
  };
  const WindowHandle app = sim::add_window({.title = "Backup"});
  struct Case {
    const char* what;
    std::function<void(NativeChannel&)> open;
    int stop_at;  // the wait the stop comes in, counted from 1
    std::vector<std::string> calls;
  };
  const auto tray = [](NativeChannel& c) { c.open_from_tray("Backup 2.1"); };
  const std::vector<std::string> tray_calls = {"window_titles",
                                               "press Backup 2.1",
                                               "wait_for_shown_window 4.00 ignoring the shell",
                                               "wait_for_menu",
                                               "ask_for_menu Backup 2.1",
                                               "wait_for_menu",
                                               "choose Show",
                                               "wait_for_shown_window 10.0 ignoring the shell"};
  const auto first = [&](std::size_t n) {
    return std::vector<std::string>(tray_calls.begin(), tray_calls.begin() + n);
  };
  const std::vector<Case> cases = {
      {"launch",
       [](NativeChannel& c) { c.launch("C:\\backup.lnk"); },
       1,
       {"visible_windows", "start C:\\backup.lnk", "wait_for_new_window 20"}},
      {"launch_url",
       [](NativeChannel& c) { c.launch_url("https://example.com"); },
       1,
       {"window_titles", "open_address https://example.com", "wait_for_shown_window 20.0"}},
      {"the tray press's window", tray, 1, first(3)},
      {"a menu the press put up", tray, 2, first(4)},
      {"the menu asked for", tray, 3, first(6)},
      {"the window of the menu's item", tray, 4, first(8)},
  };
  for (const Case& c : cases) {
    opening.calls.clear();
    opening.waits = 0;
    opening.menu_up = false;
    opening.items = {"Show"};
    opening.shown = {std::nullopt, std::nullopt};
    opening.new_window = app;
    opener.wait_checks(
        [&] {
          if (opening.waits >= c.stop_at) throw Stopped();
        },
        nullptr);
    EXPECT_THROW(c.open(opener), Stopped) << c.what;
    EXPECT_EQ(opening.calls, c.calls) << c.what;
  }

  // With no stop, each of the tray's four waits consults the pause.
  int holds = 0;
  opener.wait_checks(nullptr, [&] { ++holds; });
  opening.calls.clear();
  opening.menu_up = false;
  opening.shown = {std::nullopt, Shown{app, true}};
  EXPECT_EQ(opener.open_from_tray("Backup 2.1").landed, true);
  EXPECT_EQ(holds, 4);
}

}  // namespace
}  // namespace vellora::selfdrive
