// The numbered control list on the simulated desktop: numbering, lines, narrowings.
#include "selfdrive/controls.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "selfdrive/simulated_fixture.h"
#include "store/paths.h"

namespace vellora::selfdrive {
namespace {

namespace sim = platform::simulated;
using platform::ScreenRect;
using platform::WindowHandle;

constexpr platform::ClientFrame FRAME = vellora::testing::TEST_FRAME;
using vellora::testing::button;
using vellora::testing::row;

class ControlList : public vellora::testing::SimulatedDesktopTest {
 protected:
  WindowHandle window(std::vector<sim::Element> children, int repeats = 1) {
    const WindowHandle w = sim::add_window({.title = "Player", .client = FRAME});
    sim::set_elements(
        w, {.control_type = CONTROL_WINDOW, .name = "Player", .repeats = repeats, .children = std::move(children)});
    return w;
  }
  static std::vector<std::string> lines(const std::vector<Found>& found) {
    std::vector<std::string> out;
    for (const Found& f : found) out.push_back(f.describe());
    return out;
  }
};

TEST_F(ControlList, WhatIsNumbered) {
  const WindowHandle w = window({
      {.control_type = CONTROL_EDIT},                                   // unnamed, no size: an edit still counts
      {.control_type = CONTROL_BUTTON},                                 // unnamed, no size: shows nothing
      {.control_type = CONTROL_BUTTON, .rect = row(1)},                 // unnamed icon button with a size
      {.control_type = CONTROL_TEXT, .name = "Ready", .rect = row(2)},  // static text is not listed
      {.control_type = CONTROL_PANE, .rect = row(3), .children = {button("Play", 4)}},
      {.control_type = CONTROL_DOCUMENT, .name = "Page"},
      {.control_type = CONTROL_LIST_ITEM, .name = "Hidden", .control_element = false},  // raw view only
  });
  EXPECT_EQ(lines(read_window(w)), (std::vector<std::string>{
                                       "1: edit, no name",
                                       "2: button, no name",
                                       "3: button 'Play'",
                                       "4: document 'Page'",
                                   }));
}

TEST_F(ControlList, ScrolledOutControlsKeepEveryNumber) {
  const WindowHandle w = window({
      button("Above", 0),
      {.control_type = CONTROL_BUTTON, .name = "Far down", .offscreen = true, .rect = ScreenRect{110, 900, 300, 920}},
      button("Below", 2),
  });
  const auto found = read_window(w);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].box, (Box{10, 10, 200, 28}));
  EXPECT_EQ(found[1].box, std::nullopt);
  EXPECT_EQ(found[1].describe(), "2: button 'Far down' (scrolled out of view)");
  EXPECT_EQ(found[2].describe(), "3: button 'Below'");
}

TEST_F(ControlList, ATreeAnsweredThreeTimesOverListsEachControlOnce) {
  const WindowHandle once =
      window({button("A", 0), button("B", 1), {.control_type = CONTROL_EDIT, .no_runtime_id = true}});
  const WindowHandle thrice =
      window({button("A", 0), button("B", 1), {.control_type = CONTROL_EDIT, .no_runtime_id = true}}, 3);
  EXPECT_EQ(lines(read_window(once)), (std::vector<std::string>{"1: button 'A'", "2: button 'B'", "3: edit, no name"}));
  // An element without a runtime id cannot be told from its copies, so it is never dropped.
  EXPECT_EQ(lines(read_window(thrice)), (std::vector<std::string>{"1: button 'A'", "2: button 'B'", "3: edit, no name",
                                                                  "4: edit, no name", "5: edit, no name"}));
}

TEST_F(ControlList, LinesSayWhatAScreenReaderWould) {
  struct Case {
    const char* what;
    sim::Element element;
    std::string line;
  } cases[] = {
      {"a focused ticked checkbox with an access key",
       {.control_type = CONTROL_CHECKBOX, .name = "Remember me", .access_key = "R", .focused = true, .toggle_state = 1},
       "1: checkbox 'Remember me', access key R, checked (has focus)"},
      {"an access key equal to the shortcut is said once",
       {.control_type = CONTROL_CHECKBOX, .name = "Bold", .accelerator_key = "Ctrl+B", .access_key = "Ctrl+B"},
       "1: checkbox 'Bold', shortcut Ctrl+B"},
      {"help text equal to the name is not said",
       {.control_type = CONTROL_BUTTON, .name = "Save", .help_text = "Save"},
       "1: button 'Save'"},
      {"help text with a break reads as one line, its tab kept",
       {.control_type = CONTROL_BUTTON, .name = "Save", .help_text = "Saves the file\r\n  to disk\tnow"},
       "1: button 'Save', help 'Saves the file to disk\tnow'"},
      {"a numeric resource id names nothing",
       {.control_type = CONTROL_BUTTON, .name = "OK", .automation_id = "1001"},
       "1: button 'OK'"},
      {"an id equal to the name",
       {.control_type = CONTROL_BUTTON, .name = "OK", .automation_id = "OK"},
       "1: button 'OK'"},
      {"an id of 61 characters",
       {.control_type = CONTROL_BUTTON, .name = "OK", .automation_id = std::string(61, 'x')},
       "1: button 'OK'"},
      {"an id of 60 characters is shown",
       {.control_type = CONTROL_BUTTON, .name = "OK", .automation_id = std::string(60, 'x')},
       "1: button 'OK', id '" + std::string(60, 'x') + "'"},
      {"a useful id",
       {.control_type = CONTROL_EDIT, .name = "Search", .automation_id = "searchBox"},
       "1: edit 'Search', id 'searchBox'"},
      {"a button half toggled",
       {.control_type = CONTROL_BUTTON, .name = "Mute", .toggle_state = 2},
       "1: button 'Mute', partly set"},
      {"a ticked menu item",
       {.control_type = CONTROL_MENU_ITEM, .name = "Wrap", .toggle_state = 1},
       "1: menu item 'Wrap', checked"},
      {"a collapsed combo box says its value first",
       {.control_type = CONTROL_COMBO_BOX, .name = "Size", .value = "Large\nbold", .expand_state = 0},
       "1: combo box 'Size', showing 'Large bold', closed"},
      {"an empty value says nothing", {.control_type = CONTROL_EDIT, .name = "Name", .value = ""}, "1: edit 'Name'"},
      {"a password field never shows its value",
       {.control_type = CONTROL_EDIT, .name = "Password", .password = true, .value = "hunter2"},
       "1: edit 'Password'"},
      {"an expanded tree item, selected",
       {.control_type = CONTROL_TREE_ITEM, .name = "Music", .selected = 1, .expand_state = 1},
       "1: tree item 'Music', open, selected"},
      {"a leaf node is neither open nor closed",
       {.control_type = CONTROL_TREE_ITEM, .name = "Song", .selected = 0, .expand_state = 3},
       "1: tree item 'Song', not selected"},
      {"a disabled button",
       {.control_type = CONTROL_BUTTON, .name = "Next", .enabled = false},
       "1: button 'Next' (unavailable)"},
      {"a focused empty edit with a caret quotes its empty line",
       {.control_type = CONTROL_EDIT,
        .name = "To",
        .focused = true,
        .value = "",
        .caret = platform::Caret{std::string(), std::string(), 1}},
       "1: edit 'To' (has focus), caret on the line ''"},
      {"an edit without focus has no caret clause",
       {.control_type = CONTROL_EDIT, .name = "To", .value = "", .caret = platform::Caret{std::string(), "x", 1}},
       "1: edit 'To'"},
  };
  for (const auto& c : cases) {
    const auto found = read_window(window({c.element}));
    ASSERT_EQ(found.size(), 1u) << c.what;
    EXPECT_EQ(found[0].describe(), c.line) << c.what;
  }
}

TEST_F(ControlList, MentionsSearchesEveryWordButTheNumber) {
  const auto found = read_window(window({
      {.control_type = CONTROL_EDIT, .name = "Search", .automation_id = "searchBox"},
      {.control_type = CONTROL_BUTTON, .name = "OK", .automation_id = "1001"},
      {.control_type = CONTROL_CHECKBOX, .name = "Stra\u00dfe", .toggle_state = 1},
  }));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_TRUE(found[0].mentions("SEARCHBOX"));
  EXPECT_TRUE(found[0].mentions("edit"));
  EXPECT_FALSE(found[0].mentions("1")) << "the number is not searched";
  EXPECT_TRUE(found[1].mentions("100")) << "the automation id is searched though the line leaves it out";
  EXPECT_TRUE(found[2].mentions("STRASSE"));
  EXPECT_TRUE(found[2].mentions("CHECKED"));
  EXPECT_FALSE(found[2].mentions("button"));
}

TEST_F(ControlList, ADialogScopeShowsItsControlsUnderTheirWholeWindowNumbers) {
  std::vector<sim::Element> children;
  for (int i = 0; i < 43; ++i) children.push_back(button("Tool " + std::to_string(i + 1), i % 10));
  children.push_back({.control_type = CONTROL_PANE,
                      .name = "Save changes?",
                      .dialog = true,
                      .children = {button("Save", 1), button("Don't save", 2)}});
  const WindowHandle w = window(children);
  const auto all = read_window(w);
  ASSERT_EQ(all.size(), 45u);
  const auto scope = scope_in(w, SCOPE_DIALOG);
  ASSERT_TRUE(scope);
  EXPECT_EQ(scope->label, "the dialog 'Save changes?'");
  EXPECT_EQ(lines(shown_controls(all, scope, std::nullopt)),
            (std::vector<std::string>{"44: button 'Save'", "45: button 'Don't save'"}));
  EXPECT_EQ(lines(shown_controls(all, scope, std::string("DON'T"))),
            (std::vector<std::string>{"45: button 'Don't save'"}));
  EXPECT_EQ(shown_controls(all, std::nullopt, std::string()).size(), 45u);
}

TEST_F(ControlList, TheTopmostDialogIsTheLastInTreeOrder) {
  const WindowHandle w = window({
      {.control_type = CONTROL_WINDOW, .name = "Options", .dialog = true, .children = {button("OK", 1)}},
      {.control_type = CONTROL_PANE,
       .name = "Pop-up",
       .control_element = false,
       .children = {{.control_type = CONTROL_WINDOW,
                     .name = "Confirm",
                     .dialog = true,
                     .control_element = false,
                     .children = {button("Yes", 2)}}}},
  });
  const auto scope = scope_in(w, SCOPE_DIALOG);
  ASSERT_TRUE(scope);
  EXPECT_EQ(scope->label, "the dialog 'Confirm'");
  EXPECT_EQ(lines(shown_controls(read_window(w), scope, std::nullopt)), (std::vector<std::string>{"2: button 'Yes'"}));
}

TEST_F(ControlList, NoSuchPartIsNoScopeAndNumbersStay) {
  const WindowHandle w = window({button("Play", 0), button("Stop", 1)});
  EXPECT_EQ(scope_in(w, SCOPE_DIALOG), std::nullopt) << "no dialog open";
  EXPECT_EQ(scope_in(w, SCOPE_FOCUS), std::nullopt) << "nothing has focus";
  EXPECT_EQ(scope_in(sim::add_window({}), SCOPE_DIALOG), std::nullopt) << "a window that cannot be read";
  EXPECT_EQ(lines(read_window(w)), (std::vector<std::string>{"1: button 'Play'", "2: button 'Stop'"}));
}

TEST_F(ControlList, TheFocusScopeIsTheRegionAroundFocusInsideThisWindow) {
  const WindowHandle w = window({
      {.control_type = CONTROL_TOOLBAR, .name = "Transport", .children = {button("Play", 0), button("Stop", 1)}},
      {.control_type = CONTROL_LIST,
       .name = "Songs",
       .children = {{.control_type = CONTROL_LIST_ITEM, .name = "One", .focused = true, .selected = 1},
                    {.control_type = CONTROL_LIST_ITEM, .name = "Two", .selected = 0}}},
  });
  const auto scope = scope_in(w, SCOPE_FOCUS);
  ASSERT_TRUE(scope);
  EXPECT_EQ(scope->label, "the list 'Songs'");
  EXPECT_EQ(lines(shown_controls(read_window(w), scope, std::nullopt)),
            (std::vector<std::string>{"3: list item 'One', selected (has focus)", "4: list item 'Two', not selected"}));

  // An unnamed part of a type without a role word.
  const WindowHandle unnamed = window(
      {{.control_type = 50035,
        .children = {{.control_type = CONTROL_GROUP, .children = {{.control_type = CONTROL_EDIT, .focused = true}}}}}});
  sim::set_elements(w, {.control_type = CONTROL_WINDOW});  // focus leaves the first window
  EXPECT_EQ(scope_in(unnamed, SCOPE_FOCUS)->label, "the group");
}

TEST_F(ControlList, FocusElsewhereOrOnTheWindowItselfIsNoFocusScope) {
  const WindowHandle mine = window({button("Play", 0)});
  const WindowHandle other =
      window({{.control_type = CONTROL_LIST,
               .name = "Inbox",
               .children = {{.control_type = CONTROL_LIST_ITEM, .name = "Mail", .focused = true}}}});
  EXPECT_EQ(scope_in(mine, SCOPE_FOCUS), std::nullopt) << "focus in another application";
  EXPECT_TRUE(scope_in(other, SCOPE_FOCUS));
  sim::set_elements(other, {.control_type = CONTROL_WINDOW, .focused = true});
  EXPECT_EQ(scope_in(other, SCOPE_FOCUS), std::nullopt) << "focus held by the window alone";
}

TEST_F(ControlList, ReadingStopsAtItsLimitAndLogsIt) {
  std::vector<sim::Element> children;
  for (int i = 0; i < 301; ++i) children.push_back(button("B" + std::to_string(i + 1), i % 10));
  const auto found = read_window(window(children));
  ASSERT_EQ(found.size(), 300u);
  EXPECT_EQ(found.back().describe(), "300: button 'B300'");
  const std::string log = vellora::testing::slurp(platform::to_path(logs_dir()) / "selfdrive.log");
  EXPECT_NE(log.find("read_window: stopped at 300 elements"), std::string::npos) << log;
}

TEST_F(ControlList, AnUnreadableWindowRaises) {
  EXPECT_THROW(read_window(sim::add_window({})), UiaError);
  const WindowHandle broken = sim::add_window({});
  sim::set_elements(broken, {.control_type = CONTROL_WINDOW, .unreadable = true});
  EXPECT_THROW(read_window(broken), UiaError);
}

TEST(ClientBox, ScreenRectanglesBecomeClippedClientBoxes) {
  struct Case {
    const char* what;
    std::optional<ScreenRect> rect;
    std::optional<Box> box;
  } cases[] = {
      {"inside", ScreenRect{110, 210, 150, 240}, Box{10, 10, 50, 40}},
      {"clipped at the top left", ScreenRect{90, 190, 150, 240}, Box{0, 0, 50, 40}},
      {"clipped at the bottom right", ScreenRect{450, 450, 600, 600}, Box{350, 250, 400, 300}},
      {"one pixel left inside", ScreenRect{499, 210, 600, 240}, std::nullopt},
      {"two pixels left inside", ScreenRect{498, 210, 600, 240}, Box{398, 10, 400, 40}},
      {"no area", ScreenRect{0, 0, 0, 0}, std::nullopt},
      {"no rectangle", std::nullopt, std::nullopt},
      {"wholly outside", ScreenRect{110, 900, 150, 940}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(client_box(c.rect, FRAME), c.box) << c.what;
  EXPECT_EQ(client_box(ScreenRect{110, 210, 150, 240}, std::nullopt), std::nullopt) << "no client frame";
}

}  // namespace
}  // namespace vellora::selfdrive
