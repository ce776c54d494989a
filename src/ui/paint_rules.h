// The dark-theme painter's decisions, apart from any window: how each window message is
// routed for each kind of handler, the look a check box or radio button takes from its
// state, where the painted pieces stand, and which colours a menu bar item takes. The
// Windows painter (ui/win32/painter.cpp) acts on these; both builds test them.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "ui/main_window/window_chrome.h"

namespace vellora::ui {

// The dark theme's colours.
namespace palette {
inline constexpr Rgb BG = {21, 24, 29};
inline constexpr Rgb TEXT = {230, 233, 238};
inline constexpr Rgb FIELD = {15, 18, 22};
inline constexpr Rgb DISABLED_TEXT = {159, 169, 183};
inline constexpr Rgb EDGE = {112, 118, 128};
inline constexpr Rgb TAB = {36, 40, 47};
inline constexpr Rgb HOT = {51, 57, 66};
// A link in the transcript: dark blue on a light ground of its own. The rich edit may draw a
// link in a blue of its own whatever colour the text has (Wine's draws #0000FF, Windows' may
// take the system's link colour, #0066CC), and no such blue is readable on BG, but each of
// them reads at 4.5:1 or more on LINK_BACK, as LINK_TEXT does.
inline constexpr Rgb LINK_TEXT = {0, 51, 153};
inline constexpr Rgb LINK_BACK = {230, 238, 255};
}  // namespace palette

}  // namespace vellora::ui

namespace vellora::ui::paint {

// The window messages the painter looks at, by number.
namespace message {
inline constexpr unsigned PAINT = 0x000F;
inline constexpr unsigned ERASE_BACKGROUND = 0x0014;
inline constexpr unsigned GET_FONT = 0x0031;
inline constexpr unsigned NC_DESTROY = 0x0082;
inline constexpr unsigned NC_PAINT = 0x0085;
inline constexpr unsigned NC_ACTIVATE = 0x0086;
inline constexpr unsigned DRAW_MENU_BAR = 0x0091;       // the bar's background
inline constexpr unsigned DRAW_MENU_BAR_ITEM = 0x0092;  // one item of the bar
inline constexpr unsigned INIT_MENU_POPUP = 0x0117;
inline constexpr unsigned UPDATE_UI_STATE = 0x0128;
inline constexpr unsigned QUERY_UI_STATE = 0x0129;
inline constexpr unsigned PRINT_CLIENT = 0x0318;
inline constexpr unsigned THEME_CHANGED = 0x031A;
}  // namespace message

// What the painter attaches to a window; the number is the subclass id.
enum class Kind : unsigned { check = 1, edge = 2, tabs = 3, menu_bar = 4, status = 5, popup_menus = 6 };

// How one message to a subclassed window is handled.
enum class Route {
  forget,              // drop the window's theme handle, register entry and subclass; default
  pass,                // default processing only
  menu_bar,            // the menu-bar painting answers it
  popup_opening,       // take the opening menu's background brush off, then default
  edge_after_default,  // default, then paint the field's edge; the default's result
  paint,               // paint the kind between BeginPaint and EndPaint; 0
  print_client,        // paint the kind into the context the message carries; 0
  skip_erase,          // 1, nothing erased: the painting covers the client area
  ui_state_changed,    // default, then invalidate the client area without erasing
  theme_changed,       // drop the cached theme handle, then default
};

// The first rule that matches `message` for a handler of `kind` while the theme is or is
// not dark.
Route route(unsigned message, Kind kind, bool dark);

// The painter's own rectangle: left and top inside, right and bottom just outside.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Box&) const = default;
};

// Button style, check and state bits the check painting reads.
namespace button {
inline constexpr std::uint32_t TYPE_MASK = 0xF;
inline constexpr std::uint32_t RADIO = 4;
inline constexpr std::uint32_t AUTO_RADIO = 9;
inline constexpr std::uint32_t CHECKED = 1;
inline constexpr std::uint32_t INDETERMINATE = 2;
inline constexpr std::uint32_t PUSHED = 0x4;
inline constexpr std::uint32_t FOCUS = 0x8;
inline constexpr std::uint32_t HOT = 0x200;
inline constexpr int PART_RADIO = 2;
inline constexpr int PART_CHECK = 3;
}  // namespace button

// Keyboard-cue bits of a window's UI state.
inline constexpr std::uint32_t UI_HIDE_FOCUS = 1;
inline constexpr std::uint32_t UI_HIDE_ACCEL = 2;

// The visual style's part and state for a check box or radio button: states 1 to 4 are
// unchecked normal, hot, pressed, disabled; 5 to 8 checked; 9 to 12 mixed.
struct ButtonLook {
  bool radio;
  int part;
  int state;
  bool operator==(const ButtonLook&) const = default;
};
ButtonLook button_look(std::uint32_t style, std::uint32_t check, std::uint32_t state, bool enabled);

// The glyph of `width` by `height` at the client area's left edge, centred vertically.
Box glyph_box(const Box& client, int width, int height);
// The label: from the glyph's right edge plus a quarter of its width (at least 2) to the
// client's right edge, over the client's height.
Box label_box(const Box& client, const Box& glyph);
// The focus rectangle around a label whose text measured `measured` (from the label's
// left and top).
Box label_focus_box(const Box& client, const Box& label, const Box& measured);

// The notebook's page frame: the client's width, from 2 pixels above the page area to the
// client's bottom.
Box page_frame(const Box& client, const Box& page);
// The selected tab: 2 pixels wider to the left, up and to the right, down to one pixel
// below the page frame's top.
Box selected_tab(const Box& item, const Box& frame);
// The strip of the page frame's top row the selected tab opens into.
Box tab_opening(const Box& tab, const Box& frame);
// The focus rectangle 3 pixels inside a tab.
Box tab_focus(const Box& tab);

// `factor` × dpi / 96 rounded to the nearest whole number, halves to the even neighbour.
int scaled(double factor, unsigned dpi);
// The status bar's text inset: 4 scaled.
int status_inset(unsigned dpi);
// The side of a size-grip dot: 2 scaled, at least 2.
int grip_dot_side(unsigned dpi);
// The six dots of the size grip in the client area's bottom-right corner: rows of 3, 2, 1
// from the bottom, columns from the right.
std::array<Box, 6> grip_dots(const Box& client, int side);
// The one-pixel separator just right of a part, half the inset in from its top and bottom.
Box part_separator(const Box& part, int inset);
// A status bar part's text as shown: every tab a space, white space stripped from both ends.
std::wstring part_text(std::wstring text);

// Menu bar item state bits.
namespace item {
inline constexpr std::uint32_t SELECTED = 0x1;
inline constexpr std::uint32_t GRAYED = 0x2;
inline constexpr std::uint32_t DISABLED = 0x4;
inline constexpr std::uint32_t HOTLIGHT = 0x40;
inline constexpr std::uint32_t NO_ACCEL = 0x100;
}  // namespace item

// How a menu bar item is painted: its fill, its text's colour, and whether access-key
// underlines are hidden.
struct ItemLook {
  Rgb fill;
  Rgb text;
  bool hide_prefix;
  bool operator==(const ItemLook&) const = default;
};
ItemLook menu_item_look(std::uint32_t item_state);

// The one-pixel row just above the client area (in window coordinates), across its width.
Box line_under_menu(const Box& client_in_window);

// The colour as Windows takes it: red in the low byte, then green, then blue.
constexpr std::uint32_t colorref(Rgb c) {
  return std::uint32_t(c.red) | std::uint32_t(c.green) << 8 | std::uint32_t(c.blue) << 16;
}

// The register of (window, kind) pairs the painter has attached.
class Register {
 public:
  // Records the pair; false when it was already there.
  bool add(std::uintptr_t window, Kind kind);
  // Forgets the pair, so a new window with a recycled handle can be attached again.
  void forget(std::uintptr_t window, Kind kind);
  bool has(std::uintptr_t window, Kind kind) const;
  std::size_t size() const { return pairs_.size(); }

 private:
  std::set<std::pair<std::uintptr_t, unsigned>> pairs_;
};

// "dark_mode painter: {type}: {text}", the line a painting failure is logged as.
std::string failure_line(const std::string& type, const std::string& text);

// Lines already written, so each distinct one is written once per process.
class LogOnce {
 public:
  // True the first time `line` is offered.
  bool first(const std::string& line) { return seen_.insert(line).second; }

 private:
  std::set<std::string> seen_;
};

}  // namespace vellora::ui::paint
