// Focus, window text and live-region readings on the simulated desktop.
#include "selfdrive/readings.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "selfdrive/simulated_fixture.h"
#include "selfdrive/uia_words.h"
#include "store/paths.h"

namespace vellora::selfdrive {
namespace {

namespace sim = platform::simulated;
using platform::Caret;
using platform::WindowHandle;

class Readings : public vellora::testing::SimulatedDesktopTest {
 protected:
  WindowHandle window(std::vector<sim::Element> children) {
    const WindowHandle w = sim::add_window({.title = "App"});
    sim::set_elements(w, {.control_type = CONTROL_WINDOW, .name = "App", .children = std::move(children)});
    return w;
  }
  // The reading of one focused element inside `around` (innermost last).
  std::optional<Focus> focus_on(sim::Element focused, std::vector<sim::Element> around = {}, bool dialog = false) {
    sim::clear_desktop();
    focused.focused = true;
    sim::Element inner = focused;
    for (auto it = around.rbegin(); it != around.rend(); ++it) {
      sim::Element outer = *it;
      outer.children = {inner};
      inner = outer;
    }
    window({inner});
    return focus_in(dialog);
  }
};

TEST_F(Readings, NoFocusIsNoReading) {
  window({{.control_type = CONTROL_BUTTON, .name = "Play"}});
  EXPECT_EQ(focus_in(), std::nullopt);
  EXPECT_EQ(focused_text(), std::nullopt);
  EXPECT_EQ(focused_dialog(), std::nullopt);
}

TEST_F(Readings, APasswordFieldShowsNothingOfItsText) {
  const auto f = focus_on({.control_type = CONTROL_EDIT,
                           .name = "Password",
                           .password = true,
                           .value = "hunter2",
                           .caret = Caret{std::string(), "hunter2", 3}});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->value, std::nullopt);
  EXPECT_EQ(f->length, 0);
  EXPECT_EQ(f->caret_line, std::nullopt);
  EXPECT_EQ(f->column, std::nullopt);
  EXPECT_EQ(f->describe(), "edit 'Password'");
  EXPECT_EQ(focused_text(), std::nullopt);
}

TEST_F(Readings, ToggleButtonsTakeTheirLocalizedType) {
  struct Case {
    std::string localized;
    std::string described;
  } cases[] = {
      {"toggle switch", "toggle switch 'Wi-Fi', on"},
      {"Button", "toggle button 'Wi-Fi', on"},
      {"", "toggle button 'Wi-Fi', on"},
  };
  for (const auto& c : cases) {
    const auto f =
        focus_on({.control_type = CONTROL_BUTTON, .name = "Wi-Fi", .localized_type = c.localized, .toggle_state = 1});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->describe(), c.described) << c.localized;
  }
  const auto check = focus_on({.control_type = CONTROL_CHECKBOX, .name = "Bold", .toggle_state = 1});
  EXPECT_EQ(check->describe(), "checkbox 'Bold', checked");
}

TEST_F(Readings, ALongValueIsCutButItsLengthKept) {
  const std::string text = std::string(85, 'a') + std::string(15, 'b');
  const auto f = focus_on({.control_type = CONTROL_EDIT, .name = "Note", .value = text});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->value, std::string(80, 'a') + "...");
  EXPECT_EQ(f->length, 100);
  EXPECT_EQ(focused_text(), text);
}

TEST_F(Readings, TheCaretIsReadWithItsPlace) {
  struct Case {
    const char* what;
    std::string value;
    Caret caret;
    std::string place;
    std::string described;
  } cases[] = {
      {"a one-line field",
       "hello world",
       {std::string(), "hello world", 7},
       "before 'world'",
       "edit 'Field', showing 'hello world'"},
      {"an empty field", "", {std::string(), std::string(), 1}, "in its text, which is empty", "edit 'Field', empty"},
      {"a multi-line editor",
       "one\ntwo",
       {std::string("tw"), std::string("two\r\n"), 1},
       "at the start of the line",
       "edit 'Field', showing 'one two', with 'tw' selected, caret on the line 'two'"},
  };
  for (const auto& c : cases) {
    const auto f = focus_on({.control_type = CONTROL_EDIT, .name = "Field", .value = c.value, .caret = c.caret});
    ASSERT_TRUE(f) << c.what;
    EXPECT_EQ(f->place, c.place) << c.what;
    EXPECT_EQ(f->column, c.caret.column) << c.what;
    EXPECT_EQ(f->describe(), c.described) << c.what;
  }
}

TEST_F(Readings, ContainersAreFoundAFewLevelsUp) {
  const sim::Element item{.control_type = CONTROL_LIST_ITEM, .name = "One", .selected = 1};
  EXPECT_EQ(focus_on(item, {{.control_type = CONTROL_LIST}})->container, std::nullopt) << "an unnamed list";
  EXPECT_EQ(focus_on(item, {{.control_type = CONTROL_GROUP, .name = "Fruit"},
                            {.control_type = CONTROL_PANE},
                            {.control_type = CONTROL_GROUP}})
                ->container,
            (WordPair{"group", "Fruit"}))
      << "a named group two levels up, past an unnamed one";
  EXPECT_EQ(focus_on(item, {{.control_type = CONTROL_LIST, .name = "Far"},
                            {.control_type = CONTROL_PANE},
                            {.control_type = CONTROL_PANE},
                            {.control_type = CONTROL_PANE},
                            {.control_type = CONTROL_PANE}})
                ->container,
            std::nullopt)
      << "more than four levels up";
  const auto in_menu =
      focus_on({.control_type = CONTROL_MENU_ITEM, .name = "Open"}, {{.control_type = CONTROL_MENU, .name = "File"}});
  EXPECT_EQ(in_menu->describe(true), "menu item 'Open' in menu 'File'");
  EXPECT_TRUE(in_menu->is_called("file"));
}

TEST_F(Readings, DataCellsHaveHeadersAndDialogsAreReadWhenAsked) {
  const auto cell = focus_on({.control_type = CONTROL_DATA_ITEM,
                              .name = "42",
                              .table_item = true,
                              .row_header = "March",
                              .column_header = "Total"});
  EXPECT_EQ(cell->describe(), "data item '42', column 'Total', row 'March'");
  EXPECT_EQ(cell->dialog, std::nullopt) << "not asked for";

  const auto in_dialog =
      focus_on({.control_type = CONTROL_BUTTON, .name = "OK"},
               {{.control_type = CONTROL_WINDOW, .name = "Confirm", .dialog = true, .runtime_id = {7, 7}},
                {.control_type = CONTROL_PANE}},
               true);
  ASSERT_TRUE(in_dialog->dialog);
  EXPECT_EQ(*in_dialog->dialog, (std::pair<std::vector<int>, std::string>{{7, 7}, "Confirm"}));
  EXPECT_EQ(focused_dialog(), (std::pair<std::vector<int>, std::string>{{7, 7}, "Confirm"}));
  const auto plain = focus_on({.control_type = CONTROL_BUTTON, .name = "OK"}, {}, true);
  EXPECT_EQ(plain->dialog, (std::pair<std::vector<int>, std::string>{})) << "an empty pair when there is none";
}

TEST_F(Readings, AWindowsTextReadsAsASightedPersonWould) {
  const WindowHandle w = window({
      {.control_type = 50005, .name = "Home", .children = {{.control_type = CONTROL_TEXT, .name = "Home"}}},
      {.control_type = CONTROL_TEXT, .name = "Error: disk full"},
      {.control_type = CONTROL_DOCUMENT, .name = "Message", .text = "Dear Ann,\nthanks."},
      {.control_type = CONTROL_DOCUMENT,
       .name = "Page",
       .text = "not read",
       .children = {{.control_type = CONTROL_TEXT, .name = "Welcome"}}},
      {.control_type = CONTROL_PANE, .name = "Layout"},
      {.control_type = CONTROL_EDIT, .name = "To", .value = "ann@example.com"},
      {.control_type = CONTROL_EDIT, .name = "Password", .password = true, .value = "secret"},
      {.control_type = CONTROL_EDIT},
      {.control_type = CONTROL_STATUS_BAR, .text = "Ready"},
  });
  EXPECT_EQ(read_text(w).lines,
            (std::vector<std::string>{"link 'Home'", "Error: disk full", "Message: Dear Ann, thanks.", "Welcome",
                                      "edit 'To', showing 'ann@example.com'", "edit 'Password'", "Ready"}));
  EXPECT_FALSE(read_text(w).cut);
  EXPECT_EQ(read_text(w, std::string("ERROR")).lines, (std::vector<std::string>{"Error: disk full"}));
}

TEST_F(Readings, TheLimitCutsTheTextAndTheLogSaysSo) {
  const WindowHandle w = window(
      {{.control_type = CONTROL_TEXT, .name = std::string(50, 'x')}, {.control_type = CONTROL_TEXT, .name = "short"}});
  const WindowText first_too_long = read_text(w, std::nullopt, 40);
  EXPECT_TRUE(first_too_long.lines.empty());
  EXPECT_TRUE(first_too_long.cut);
  const WindowText one = read_text(w, std::nullopt, 55);
  EXPECT_EQ(one.lines.size(), 1u);
  EXPECT_TRUE(one.cut) << "50 characters and a break, then 5 more pass 55";
  const WindowText both = read_text(w, std::nullopt, 56);
  EXPECT_EQ(both.lines.size(), 2u);
  EXPECT_FALSE(both.cut);
  const std::string log = vellora::testing::slurp(platform::to_path(logs_dir()) / "selfdrive.log");
  EXPECT_NE(log.find("read_text: stopped at 40 characters"), std::string::npos) << log;
  EXPECT_THROW(read_text(sim::add_window({})), platform::UiaError);
}

TEST_F(Readings, LiveRegionsSayTheirWordsOrTheTextBelowThem) {
  const WindowHandle w = window({
      {.control_type = CONTROL_GROUP,
       .live_setting = 1,
       .children = {{.control_type = CONTROL_TEXT, .name = "3 new"},
                    {.control_type = CONTROL_TEXT, .name = "messages"}}},
      {.control_type = CONTROL_TEXT, .name = "Label", .live_setting = 2, .text = "Saved\nat noon"},
      {.control_type = CONTROL_STATUS_BAR, .live_setting = 1},
      {.control_type = CONTROL_TEXT, .name = "not live"},
  });
  EXPECT_EQ(live_regions(w), (std::vector<std::string>{"3 new messages", "Saved at noon"}));
  EXPECT_TRUE(live_regions(sim::add_window({})).empty()) << "a window that cannot be searched";
}

TEST_F(Readings, FocusGoesIntoTheFirstDocument) {
  const WindowHandle w = window({{.control_type = CONTROL_EDIT, .name = "Address", .focused = true},
                                 {.control_type = CONTROL_DOCUMENT, .name = "Page", .runtime_id = {9, 1}},
                                 {.control_type = CONTROL_DOCUMENT, .name = "Other"}});
  EXPECT_TRUE(focus_document(w));
  EXPECT_EQ(focus_in()->name, "Page");
  EXPECT_FALSE(focus_document(window({{.control_type = CONTROL_BUTTON, .name = "Menu"}})));
  EXPECT_THROW(focus_document(sim::add_window({})), platform::UiaError);
}

}  // namespace
}  // namespace vellora::selfdrive
