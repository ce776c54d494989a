// Focus readings compared and described: what a key changed, the caret's place.
#include "selfdrive/focus.h"

#include <gtest/gtest.h>

namespace vellora::selfdrive {
namespace {

Focus edit(std::string value, int column, std::string place) {
  Focus f;
  f.name = "Message";
  f.role = "edit";
  f.length = static_cast<int>(value.size());
  f.value = value;
  f.caret_line = value;
  f.column = column;
  f.place = std::move(place);
  return f;
}

TEST(CaretPlace, SaysWhereTheCaretIsInWords) {
  struct Case {
    const char* line;
    int column;
    bool whole;
    const char* place;
  } cases[] = {
      {"hello world", 1, true, "at the start of its text"},
      {"hello world", 7, true, "before 'world'"},
      {"hello world", 6, true, "after 'hello'"},
      {"hello world", 12, true, "at the end of its text"},
      {"hello world", 1, false, "at the start of the line"},
      {"hello world", 7, false, "before 'world'"},
      {"hello world\r\n", 12, false, "at the end of the line"},
      {"", 1, true, "in its text, which is empty"},
      {"\n", 1, true, "in its text, which is empty"},
      {"   x", 2, false, "at character 2"},
      {"a  b", 3, false, "after 'a'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(caret_place(c.line, c.column, c.whole), c.place) << c.line << " at " << c.column;
  }
}

TEST(FocusDescribe, ClausesComeInTheirOrder) {
  Focus password;
  password.role = "edit";
  password.name = "Password";
  EXPECT_EQ(password.describe(), "edit 'Password'");

  Focus toggle;
  toggle.role = "toggle switch";
  toggle.name = "Wi-Fi";
  toggle.toggled = 1;
  EXPECT_EQ(toggle.describe(), "toggle switch 'Wi-Fi', on");

  Focus check;
  check.role = "checkbox";
  check.name = "Bold";
  check.toggled = 1;
  check.container = WordPair{"group", "Font"};
  EXPECT_EQ(check.describe(), "checkbox 'Bold', checked");
  EXPECT_EQ(check.describe(true), "checkbox 'Bold' in group 'Font', checked");

  Focus empty = edit("", 1, "in its text, which is empty");
  EXPECT_EQ(empty.describe(), "edit 'Message', empty");

  Focus slider;
  slider.role = "slider";
  slider.level = 50.0;
  EXPECT_EQ(slider.describe(), "slider, at 50");
  slider.level = 0.3333333;
  EXPECT_EQ(slider.describe(), "slider, at 0.333333");
  slider.level = 1234567.0;
  EXPECT_EQ(slider.describe(), "slider, at 1.23457e+06");

  Focus cell;
  cell.role = "data item";
  cell.name = "42";
  cell.headers = WordPair{"March", "Total"};
  EXPECT_EQ(cell.describe(), "data item '42', column 'Total', row 'March'");

  Focus combo;
  combo.role = "combo box";
  combo.name = "Size";
  combo.value = "Large";
  combo.expanded = false;
  EXPECT_EQ(combo.describe(), "combo box 'Size', showing 'Large', closed");

  Focus multi = edit("one two", 4, "after 'one'");
  multi.caret_line = "two";
  multi.selection = "tw";
  EXPECT_EQ(multi.describe(), "edit 'Message', showing 'one two', with 'tw' selected, caret on the line 'two'");
}

TEST(FocusChanges, PhrasesFollowTheLabel) {
  Focus before = edit("hello", 6, "at the end of its text");
  Focus after = edit("hello!", 7, "at the end of its text");
  EXPECT_EQ(after.changes_from(before),
            (std::vector<std::string>{"now shows 'hello!'", "has the caret on the line 'hello!'"}));
  EXPECT_TRUE(before.changes_from(before).empty());

  // A long value cut at the same place and of the same length shows no change.
  Focus long_before = edit(std::string(80, 'a') + "...", 1, "at the start of its text");
  long_before.length = 100;
  Focus long_after = long_before;
  EXPECT_TRUE(long_after.changes_from(long_before).empty());
  long_after.length = 101;
  EXPECT_EQ(long_after.changes_from(long_before), (std::vector<std::string>{"now holds 101 characters"}));

  Focus menu;
  menu.role = "menu item";
  menu.name = "Word wrap";
  Focus ticked = menu;
  ticked.name = "\u2713 Word wrap";
  ticked.toggled = 1;
  EXPECT_EQ(ticked.changes_from(menu), (std::vector<std::string>{"is now checked"})) << "a tick is not a new name";
  Focus renamed = menu;
  renamed.name = "Word wrap off";
  EXPECT_EQ(renamed.changes_from(menu), (std::vector<std::string>{"is now called 'Word wrap off'"}));
  renamed.name = "";
  EXPECT_EQ(renamed.changes_from(menu), (std::vector<std::string>{"has lost its name"}));

  Focus item;
  item.role = "tree item";
  item.selected = false;
  item.expanded = false;
  Focus opened = item;
  opened.selected = true;
  opened.expanded = true;
  EXPECT_EQ(opened.changes_from(item), (std::vector<std::string>{"is now open", "is now selected"}));
  EXPECT_EQ(item.changes_from(opened), (std::vector<std::string>{"is now closed", "is no longer selected"}));

  Focus slider;
  slider.role = "slider";
  slider.level = 10;
  Focus moved = slider;
  moved.level = 20;
  EXPECT_EQ(moved.changes_from(slider), (std::vector<std::string>{"is now at 20"}));

  Focus field = edit("hello world", 1, "at the start of its text");
  Focus selecting = field;
  selecting.selection = "hello";
  EXPECT_EQ(selecting.changes_from(field), (std::vector<std::string>{"has 'hello' selected"}));
  Focus moved_caret = field;
  moved_caret.column = 7;
  moved_caret.place = "before 'world'";
  EXPECT_EQ(moved_caret.changes_from(selecting),
            (std::vector<std::string>{"has nothing selected", "has the caret before 'world'"}));
  Focus emptied = field;
  emptied.value = "";
  emptied.length = 0;
  emptied.caret_line = "";
  EXPECT_EQ(emptied.changes_from(field), (std::vector<std::string>{"is now empty"}));
}

TEST(FocusMatching, IdentitySignaturesAndCalledWords) {
  Focus a;
  a.identity = ControlIdentity{{42, 7}, 0, {}};
  a.role = "button";
  a.name = "Profile";
  Focus b = a;
  EXPECT_TRUE(a.same_control(b));
  b.identity.runtime_id = {42, 8};
  EXPECT_FALSE(a.same_control(b));
  EXPECT_FALSE(a.same_control(std::nullopt));

  EXPECT_TRUE(a.is_on({50000, "Profile"}));
  EXPECT_FALSE(a.is_on({50002, "Profile"}));
  EXPECT_FALSE(a.is_on({50000, "profile"}));
  Focus custom = a;
  custom.role = "control";
  EXPECT_TRUE(custom.is_on({50014, "Profile"})) << "a type without a word reads control";

  EXPECT_FALSE(a.is_called("file")) << "file is inside Profile, not at a word's start";
  EXPECT_TRUE(a.is_called("pro"));
  Focus item;
  item.role = "menu item";
  item.name = "Open recent";
  item.container = WordPair{"menu", "File"};
  EXPECT_TRUE(item.is_called("file"));
  EXPECT_TRUE(item.is_called("recent"));
  EXPECT_EQ(item.label(), "menu item 'Open recent'");
  Focus pane;
  pane.role = "pane";
  EXPECT_EQ(pane.label(), "pane");
}

}  // namespace
}  // namespace vellora::selfdrive
