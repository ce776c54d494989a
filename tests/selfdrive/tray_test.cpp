// The notification area's icons on the simulated taskbar: labels, the application's icon,
// pressing, the context menu and its opening item.
#include "selfdrive/tray.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "selfdrive/simulated_fixture.h"
#include "selfdrive/uia_words.h"

namespace vellora::selfdrive {
namespace {

namespace sim = platform::simulated;
using platform::UiaError;

class Tray : public vellora::testing::SimulatedDesktopTest {
 protected:
  // The icons' elements in the islands of the taskbar and the overflow.
  int pressed(const std::string& name, int sim::Element::*count) {
    int n = 0;
    for (auto host : {bar_.first, bar_.second}) {
      const auto island = platform::child_of_class(host, "Windows.UI.Composition.DesktopWindowContentBridge");
      for (const auto& id : sim::runtime_ids(island)) {
        const auto e = sim::element_now(island, id);
        if (e && e->name == name) n += (*e).*count;
      }
    }
    return n;
  }
  std::pair<platform::WindowHandle, platform::WindowHandle> bar_;
};

TEST_F(Tray, IconsAreListedByTheirLabelTaskbarFirst) {
  EXPECT_TRUE(icons().empty()) << "no taskbar: nothing, as on Windows 10";
  EXPECT_EQ(shell_pid(), std::nullopt);
  bar_ = sim::add_taskbar(
      {{.name = " Backup 2.1\n Last run: today", .hidden = true}, {.name = "Clock"}, {.name = ""}, {.name = "Clock"}});
  EXPECT_EQ(icons(), (std::vector<std::string>{"Clock", "Clock", "Backup 2.1"}));
  EXPECT_EQ(shell_pid(), 7u);
  EXPECT_EQ(tray_listing({"Backup 2.1", "Clock"}),
            "In the tray, each opened with open_app by its name, with no need to bring the tray forward: Backup 2.1, "
            "Clock.");
}

TEST_F(Tray, TheApplicationsIconStartsWithItsName) {
  const std::vector<std::string> labels{"Backup 2.1", "Backup Agent", "Cloud sync: settings saved"};
  struct Case {
    const char* app;
    std::optional<std::string> icon;
  } cases[] = {
      {"Backup", "Backup 2.1"},   {"Back", std::nullopt}, {"backup agent", "Backup Agent"},
      {"Settings", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(icon_for(c.app, labels), c.icon) << c.app;
}

TEST_F(Tray, PressingAndAskingForTheMenu) {
  bar_ = sim::add_taskbar({{.name = "Backup 2.1", .hidden = true},
                           {.name = "Backup 2.1"},
                           {.name = "Mute", .default_action = false, .context_menu = false}});
  press("Backup 2.1");
  EXPECT_EQ(pressed("Backup 2.1", &sim::Element::default_actions), 1) << "only the first in tray order";
  ask_for_menu("Backup 2.1");
  EXPECT_EQ(pressed("Backup 2.1", &sim::Element::context_menus), 1);
  EXPECT_EQ(pressed("Backup 2.1", &sim::Element::invoked), 0) << "never Invoke, which strands focus";
  struct Case {
    std::function<void()> call;
    const char* error;
  } cases[] = {
      {[] { press("Gone"); }, "The tray icon Gone is not there any more."},
      {[] { press("Mute"); }, "The tray icon Mute would not be pressed."},
      {[] { ask_for_menu("Mute"); }, "The tray icon Mute will not open its menu."},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.error;
    } catch (const UiaError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST_F(Tray, TheMenuWaitTakesTheStopAndLeavesAPauseOutOfItsTime) {
  bar_ = sim::add_taskbar({{.name = "Backup"}});
  int checks = 0;
  EXPECT_THROW(wait_for_menu(7, 5.0, 0.01,
                             [&] {
                               if (++checks == 3) throw std::runtime_error("stopped");
                             }),
               std::runtime_error);
  EXPECT_EQ(checks, 3);

  checks = 0;
  platform::WindowHandle menu = platform::NO_WINDOW;
  const auto found = wait_for_menu(7, 0.5, 0.05, [&] {
    if (++checks == 1) std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the user's pause
    if (checks == 3) menu = sim::add_window({.class_name = "#32768", .process_id = 40});
  });
  EXPECT_EQ(found, menu) << checks << " checks";
  EXPECT_NE(menu, platform::NO_WINDOW);
}

TEST_F(Tray, TheMenuAndItsOpeningItem) {
  bar_ = sim::add_taskbar({{.name = "Backup"}});
  EXPECT_EQ(wait_for_menu(7, 0.0), std::nullopt) << "looks once even with no time";
  sim::add_window({.class_name = "#32768", .process_id = 7});  // the shell's own menu
  const auto menu = sim::add_window({.class_name = "#32768", .process_id = 40});
  sim::set_elements(menu,
                    {.control_type = CONTROL_MENU,
                     .children = {{.control_type = CONTROL_MENU_ITEM, .name = "Open", .enabled = false},
                                  {.control_type = CONTROL_MENU_ITEM, .name = "Open log folder", .invokable = true},
                                  {.control_type = CONTROL_MENU_ITEM, .name = "Show Backup", .invokable = true},
                                  {.control_type = CONTROL_MENU_ITEM, .name = ""},
                                  {.control_type = CONTROL_MENU_ITEM, .name = "Exit"}}});
  EXPECT_EQ(wait_for_menu(7, 1.0), menu);
  EXPECT_EQ(menu_items(menu), (std::vector<std::string>{"Open log folder", "Show Backup", "Exit"}))
      << "a disabled Open is not read";
  struct Case {
    std::vector<std::string> names;
    const char* app;
    std::optional<std::string> item;
  } cases[] = {
      {{"Open log folder", "Show Backup", "Exit"}, "Backup", "Show Backup"},
      {{"Open log folder", "Settings"}, "Backup", "Open log folder"},
      {{"Show", "Open"}, "Backup", "Show"},
      {{"Restore window", "Quit"}, "", "Restore window"},
      {{"Settings", "Exit"}, "Backup", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(opening_item(c.names, c.app), c.item) << c.app;
  choose(menu, "Show Backup");
  EXPECT_EQ(sim::element_now(menu, sim::runtime_ids(menu)[3])->invoked, 1);
  EXPECT_THROW(choose(menu, "Exit"), UiaError) << "no Invoke: would not be chosen";
  EXPECT_THROW(choose(menu, "Gone"), UiaError);
}

}  // namespace
}  // namespace vellora::selfdrive
