// The painter's decisions apart from any window: routing, looks by state, geometry, the
// register of attached windows and the log-once rule.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "store/applog.h"
#include "store/store_fixture.h"
#include "ui/dark_mode.h"
#include "ui/paint_rules.h"

using namespace vellora::ui;
using namespace vellora::ui::paint;

namespace {
const Kind ALL_KINDS[] = {Kind::check, Kind::edge, Kind::tabs, Kind::menu_bar, Kind::status, Kind::popup_menus};
const unsigned ALL_MESSAGES[] = {
    message::PAINT,           message::ERASE_BACKGROUND, message::NC_DESTROY,         message::NC_PAINT,
    message::NC_ACTIVATE,     message::DRAW_MENU_BAR,    message::DRAW_MENU_BAR_ITEM, message::INIT_MENU_POPUP,
    message::UPDATE_UI_STATE, message::PRINT_CLIENT,     message::THEME_CHANGED,      0x0201 /* a click */};

// What the painting of check boxes, tabs and (dark) status bars does with each message.
Route painting_route(unsigned m) {
  switch (m) {
    case message::PAINT: return Route::paint;
    case message::PRINT_CLIENT: return Route::print_client;
    case message::ERASE_BACKGROUND: return Route::skip_erase;
    case message::UPDATE_UI_STATE: return Route::ui_state_changed;
    case message::THEME_CHANGED: return Route::theme_changed;
    default: return Route::pass;
  }
}
}  // namespace

TEST(PaintRules, EveryMessageOfEveryKindIsRouted) {
  for (bool dark : {false, true}) {
    for (Kind kind : ALL_KINDS) {
      for (unsigned m : ALL_MESSAGES) {
        Route want = Route::pass;
        if (m == message::NC_DESTROY) {
          want = Route::forget;
        } else if (kind == Kind::menu_bar) {
          bool bar = m == message::DRAW_MENU_BAR || m == message::DRAW_MENU_BAR_ITEM || m == message::NC_PAINT ||
                     m == message::NC_ACTIVATE;
          want = dark && bar ? Route::menu_bar : Route::pass;
        } else if (kind == Kind::popup_menus) {
          want = dark && m == message::INIT_MENU_POPUP ? Route::popup_opening : Route::pass;
        } else if (kind == Kind::edge) {
          want = dark && m == message::NC_PAINT ? Route::edge_after_default : Route::pass;
        } else if (kind == Kind::status) {
          want = dark ? painting_route(m) : Route::pass;
        } else {
          want = painting_route(m);  // check boxes and tabs paint in either theme
        }
        EXPECT_EQ(route(m, kind, dark), want)
            << "kind " << static_cast<unsigned>(kind) << " message " << m << (dark ? " dark" : " light");
      }
    }
  }
}

TEST(PaintRules, ButtonLookByStyleCheckAndState) {
  using namespace button;
  const std::uint32_t CHECKBOX = 2, AUTO_CHECKBOX = 3, AUTO_3STATE = 6, RADIO_STYLE = 4, AUTO_RADIO_STYLE = 9;
  const std::uint32_t VISIBLE_TABSTOP = 0x50010000;  // other style bits never change the type
  struct Case {
    std::uint32_t style, check, state;
    bool enabled;
    ButtonLook want;
    const char* why;
  } cases[] = {
      {AUTO_CHECKBOX, 0, 0, true, {false, PART_CHECK, 1}, "unchecked, normal"},
      {AUTO_CHECKBOX, 0, HOT, true, {false, PART_CHECK, 2}, "unchecked, hot"},
      {AUTO_CHECKBOX, 0, PUSHED | HOT, true, {false, PART_CHECK, 3}, "pressed wins over hot"},
      {AUTO_CHECKBOX, 0, PUSHED, false, {false, PART_CHECK, 4}, "disabled wins over pressed"},
      {AUTO_CHECKBOX | VISIBLE_TABSTOP, CHECKED, FOCUS, true, {false, PART_CHECK, 5}, "checked, focused"},
      {CHECKBOX, CHECKED, HOT | FOCUS, true, {false, PART_CHECK, 6}, "checked, mouse over"},
      {AUTO_CHECKBOX, CHECKED, 0, false, {false, PART_CHECK, 8}, "checked, disabled"},
      {AUTO_3STATE, INDETERMINATE, 0, true, {false, PART_CHECK, 9}, "mixed"},
      {AUTO_3STATE, INDETERMINATE, PUSHED, true, {false, PART_CHECK, 11}, "mixed, pressed"},
      {AUTO_3STATE, INDETERMINATE, 0, false, {false, PART_CHECK, 12}, "mixed, disabled"},
      {AUTO_RADIO_STYLE, 0, 0, false, {true, PART_RADIO, 4}, "disabled radio, unchecked"},
      {AUTO_RADIO_STYLE | VISIBLE_TABSTOP, CHECKED, 0, false, {true, PART_RADIO, 8}, "disabled radio, checked"},
      {RADIO_STYLE, INDETERMINATE, 0, true, {true, PART_RADIO, 1}, "a radio button is never mixed"},
      {RADIO_STYLE, CHECKED, HOT, true, {true, PART_RADIO, 6}, "radio checked, hot"},
  };
  for (const auto& c : cases) EXPECT_EQ(button_look(c.style, c.check, c.state, c.enabled), c.want) << c.why;
}

TEST(PaintRules, CheckBoxGlyphLabelAndFocusRectangle) {
  const Box client{0, 0, 120, 17};
  const Box glyph = glyph_box(client, 13, 13);
  EXPECT_EQ(glyph, (Box{0, 2, 13, 15})) << "at the left edge, centred, half rounded down";
  EXPECT_EQ(glyph_box({0, 0, 120, 12}, 13, 13).top, -1) << "a glyph taller than the client rounds down";
  EXPECT_EQ(label_box(client, glyph), (Box{16, 0, 120, 17})) << "a quarter of 13 is 3";
  EXPECT_EQ(label_box(client, glyph_box(client, 6, 6)).left, 8) << "the gap is at least 2";
  // Text measured 40 wide and 13 high from the label's corner.
  const Box label = label_box(client, glyph);
  EXPECT_EQ(label_focus_box(client, label, {16, 0, 56, 13}), (Box{15, 1, 57, 16}));
  EXPECT_EQ(label_focus_box(client, label, {16, 0, 200, 13}).right, 120) << "no further than the client";
}

TEST(PaintRules, NotebookTabGeometry) {
  const Box client{0, 0, 300, 200};
  const Box frame = page_frame(client, {4, 24, 296, 196});
  EXPECT_EQ(frame, (Box{0, 22, 300, 200}));
  const Box tab = selected_tab({2, 2, 60, 22}, frame);
  EXPECT_EQ(tab, (Box{0, 0, 62, 23})) << "2 wider each side and up, one below the frame's top";
  EXPECT_EQ(tab_opening(tab, frame), (Box{1, 22, 61, 23})) << "the frame's top row inside the tab";
  EXPECT_EQ(tab_focus(tab), (Box{3, 3, 59, 20}));
}

TEST(PaintRules, StatusBarScaleInsetAndGrip) {
  struct Case {
    unsigned dpi;
    int inset, dot;
  } cases[] = {{96, 4, 2}, {120, 5, 2}, {144, 6, 3}, {168, 7, 4}, {192, 8, 4}, {72, 3, 2}, {48, 2, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(status_inset(c.dpi), c.inset) << c.dpi;
    EXPECT_EQ(grip_dot_side(c.dpi), c.dot) << c.dpi;
  }
  EXPECT_EQ(scaled(2, 120), 2) << "2.5 goes to the even neighbour";
  EXPECT_EQ(scaled(2, 168), 4) << "3.5 goes to the even neighbour";
  EXPECT_EQ(scaled(1, 84), 1) << "0.875 rounds up";

  const auto dots = grip_dots({0, 0, 400, 22}, 2);
  const Box want[] = {{396, 18, 398, 20}, {392, 18, 394, 20}, {388, 18, 390, 20},
                      {396, 14, 398, 16}, {392, 14, 394, 16}, {396, 10, 398, 12}};
  for (std::size_t i = 0; i < dots.size(); ++i) EXPECT_EQ(dots[i], want[i]) << "dot " << i;

  EXPECT_EQ(part_separator({0, 2, 150, 22}, 5), (Box{150, 4, 151, 20}));
  EXPECT_EQ(part_text(L"\tReady\t\tnow  "), L"Ready  now");
  EXPECT_EQ(part_text(L" \t "), L"");
  EXPECT_EQ(part_text(L"A & B"), L"A & B");
}

TEST(PaintRules, MenuBarItemLookAndTheLineUnderIt) {
  struct Case {
    std::uint32_t state;
    ItemLook want;
  } cases[] = {
      {0, {palette::BG, palette::TEXT, false}},
      {item::HOTLIGHT, {palette::HOT, palette::TEXT, false}},
      {item::SELECTED | item::NO_ACCEL, {palette::HOT, palette::TEXT, true}},
      {item::GRAYED, {palette::BG, palette::DISABLED_TEXT, false}},
      {item::DISABLED | item::HOTLIGHT, {palette::HOT, palette::DISABLED_TEXT, false}},
      {item::NO_ACCEL, {palette::BG, palette::TEXT, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(menu_item_look(c.state), c.want) << c.state;
  EXPECT_EQ(line_under_menu({8, 51, 792, 580}), (Box{8, 50, 792, 51}));
  EXPECT_EQ(colorref(palette::BG), 0x1D1815u) << "red in the low byte";
}

TEST(PaintRules, TreatmentsAttachTheirHandlers) {
  struct Case {
    Treatment treatment;
    std::optional<Kind> kind;
  } cases[] = {
      {Treatment::check, Kind::check},     {Treatment::button, std::nullopt},        {Treatment::label, std::nullopt},
      {Treatment::list_box, std::nullopt}, {Treatment::multiline_field, Kind::edge}, {Treatment::field, std::nullopt},
      {Treatment::notebook, Kind::tabs},   {Treatment::panel, std::nullopt},         {Treatment::none, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(painter_kind(c.treatment), c.kind) << static_cast<int>(c.treatment);
}

TEST(PaintRules, RegisterHoldsEachPairOnce) {
  Register pairs;
  EXPECT_TRUE(pairs.add(0x10, Kind::check));
  EXPECT_FALSE(pairs.add(0x10, Kind::check)) << "the same pair again";
  EXPECT_TRUE(pairs.add(0x10, Kind::edge)) << "another kind on the same window";
  EXPECT_TRUE(pairs.add(0x20, Kind::check));
  EXPECT_EQ(pairs.size(), 3u);
  pairs.forget(0x10, Kind::check);
  EXPECT_FALSE(pairs.has(0x10, Kind::check));
  EXPECT_TRUE(pairs.has(0x10, Kind::edge)) << "forgetting one kind leaves the others";
  EXPECT_TRUE(pairs.add(0x10, Kind::check)) << "a recycled handle is attached afresh";
}

class PainterLog : public vellora::testing::WorkingFolderTest {};

TEST_F(PainterLog, TheSameFailureIsLoggedOnce) {
  for (int i = 0; i < 1000; ++i) log_painter_failure("PainterError", "GetThemePartSize failed (log test)");
  log_painter_failure("PainterError", "DrawThemeBackground failed (log test)");
  std::ifstream in(work() / "logs" / "selfdrive.log");
  ASSERT_TRUE(in) << "the default named log was written";
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (auto at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("dark_mode painter: PainterError: GetThemePartSize failed (log test)"), 1u);
  EXPECT_EQ(count("dark_mode painter: PainterError: DrawThemeBackground failed (log test)"), 1u);
}
