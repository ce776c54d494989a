// The menu bar's table: every command reachable once, no key given to two commands (the
// window's own, the mode menu's and the Projects menu's included), and no Alt letter
// given to two items of one menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "window_logic/main_window/menu_bar.h"

using namespace vellora;

namespace {

// The letter after the "&" of a label, lower-cased, or nothing.
std::optional<char> access_letter(const std::string& label) {
  const auto amp = label.find('&');
  if (amp == std::string::npos || amp + 1 >= label.size()) return std::nullopt;
  return static_cast<char>(std::tolower(static_cast<unsigned char>(label[amp + 1])));
}

}  // namespace

TEST(MenuBarTable, EveryCommandIsOnTheBarOrAToggleExactlyOnce) {
  const auto commands = all_commands();
  std::set<Command> seen(commands.begin(), commands.end());
  EXPECT_EQ(seen.size(), commands.size()) << "a command stands in two places";
  EXPECT_EQ(commands.size(), static_cast<std::size_t>(Command::toggle_responses_only) + 1)
      << "a command of the window is on no menu and has no key";
}

TEST(MenuBarTable, NoKeyRunsTwoCommands) {
  // The keys of the submenus built by their own owners share the window with the bar's.
  std::map<std::string, std::string> owner = {{"Ctrl+P", "Next mode"},
                                              {"Ctrl+Shift+P", "Toggle Bypass permissions"},
                                              {"Ctrl+Shift+A", "Assistant"},
                                              {"Ctrl+Shift+N", "Create new project"}};
  for (const auto& menu : menu_bar()) {
    for (const auto& entry : menu.entries) {
      if (auto key = label_key(entry.label)) {
        EXPECT_TRUE(owner.emplace(*key, entry.label).second) << *key << " is also " << owner[*key];
      }
    }
  }
  for (const auto& toggle : toggle_keys()) {
    EXPECT_TRUE(owner.emplace(toggle.key, "a toggle").second) << toggle.key << " is also " << owner[toggle.key];
  }
}

TEST(MenuBarTable, AltLettersAreUniqueWithinEachMenuAndAcrossTheBar) {
  std::set<char> titles = {'p'};  // the Projects menu
  for (const auto& menu : menu_bar()) {
    ASSERT_TRUE(access_letter(menu.title)) << menu.title;
    EXPECT_TRUE(titles.insert(*access_letter(menu.title)).second) << menu.title;
    std::set<char> letters;
    for (const auto& entry : menu.entries) {
      if (entry.kind == MenuEntry::Kind::separator || entry.kind == MenuEntry::Kind::model_menus) continue;
      const auto letter = access_letter(entry.label);
      ASSERT_TRUE(letter) << entry.label << " has no Alt letter";
      EXPECT_TRUE(letters.insert(*letter).second) << menu.title << ": " << entry.label;
    }
  }
}

TEST(MenuBarTable, ALabelsKeyIsTheTextAfterItsTab) {
  struct Case {
    std::string label;
    std::optional<std::string> key;
  } cases[] = {{"Find &next\tF3", "F3"},
               {"&Usage\tCtrl+U", "Ctrl+U"},
               {"&About", std::nullopt},
               {"App &settings...\tCtrl+,", "Ctrl+,"}};
  for (const auto& c : cases) EXPECT_EQ(label_key(c.label), c.key) << c.label;
}
