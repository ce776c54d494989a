#include "ui/paint_rules.h"

#include <algorithm>
#include <cmath>

namespace vellora::ui::paint {
namespace {
// Half of `n`, rounded down also when `n` is negative.
int half_down(int n) { return n >= 0 ? n / 2 : -((-n + 1) / 2); }
}  // namespace

Route route(unsigned m, Kind kind, bool dark) {
  using namespace message;
  if (m == NC_DESTROY) return Route::forget;
  switch (kind) {
    case Kind::menu_bar:
      if (dark && (m == DRAW_MENU_BAR || m == DRAW_MENU_BAR_ITEM || m == NC_PAINT || m == NC_ACTIVATE)) {
        return Route::menu_bar;
      }
      return Route::pass;
    case Kind::popup_menus: return dark && m == INIT_MENU_POPUP ? Route::popup_opening : Route::pass;
    case Kind::edge: return dark && m == NC_PAINT ? Route::edge_after_default : Route::pass;
    case Kind::status:
      if (!dark) return Route::pass;
      break;
    case Kind::check:
    case Kind::tabs: break;
  }
  switch (m) {
    case PAINT: return Route::paint;
    case PRINT_CLIENT: return Route::print_client;
    case ERASE_BACKGROUND: return Route::skip_erase;
    case UPDATE_UI_STATE: return Route::ui_state_changed;
    case THEME_CHANGED: return Route::theme_changed;
    default: return Route::pass;
  }
}

ButtonLook button_look(std::uint32_t style, std::uint32_t check, std::uint32_t state, bool enabled) {
  using namespace button;
  const std::uint32_t type = style & TYPE_MASK;
  const bool radio = type == RADIO || type == AUTO_RADIO;
  int look = 0;
  if (!enabled) {
    look = 3;
  } else if (state & PUSHED) {
    look = 2;
  } else if (state & HOT) {
    look = 1;
  }
  int group = 0;
  if ((check & INDETERMINATE) && !radio) {
    group = 8;
  } else if (check & CHECKED) {
    group = 4;
  }
  return {radio, radio ? PART_RADIO : PART_CHECK, group + look + 1};
}

Box glyph_box(const Box& client, int width, int height) {
  int top = client.top + half_down(client.height() - height);
  return {client.left, top, client.left + width, top + height};
}

Box label_box(const Box& client, const Box& glyph) {
  return {glyph.right + std::max(2, glyph.width() / 4), client.top, client.right, client.bottom};
}

Box label_focus_box(const Box& client, const Box& label, const Box& measured) {
  int h = measured.height();
  int top = client.top + half_down(client.height() - h) - 1;
  return {label.left - 1, top, std::min(measured.right + 1, client.right), top + h + 2};
}

Box page_frame(const Box& client, const Box& page) { return {client.left, page.top - 2, client.right, client.bottom}; }

Box selected_tab(const Box& item, const Box& frame) {
  return {item.left - 2, item.top - 2, item.right + 2, frame.top + 1};
}

Box tab_opening(const Box& tab, const Box& frame) { return {tab.left + 1, frame.top, tab.right - 1, frame.top + 1}; }

Box tab_focus(const Box& tab) { return {tab.left + 3, tab.top + 3, tab.right - 3, tab.bottom - 3}; }

int scaled(double factor, unsigned dpi) {
  double value = factor * dpi / 96.0;
  double below = std::floor(value);
  double fraction = value - below;
  if (fraction < 0.5) return static_cast<int>(below);
  if (fraction > 0.5) return static_cast<int>(below) + 1;
  return static_cast<int>(std::fmod(below, 2.0) == 0.0 ? below : below + 1);
}

int status_inset(unsigned dpi) { return scaled(4, dpi); }

int grip_dot_side(unsigned dpi) { return std::max(2, scaled(2, dpi)); }

std::array<Box, 6> grip_dots(const Box& client, int side) {
  std::array<Box, 6> dots{};
  std::size_t n = 0;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column <= 2 - row; ++column) {
      int left = client.right - (column + 1) * 2 * side;
      int top = client.bottom - (row + 1) * 2 * side;
      dots[n++] = {left, top, left + side, top + side};
    }
  }
  return dots;
}

Box part_separator(const Box& part, int inset) {
  return {part.right, part.top + inset / 2, part.right + 1, part.bottom - inset / 2};
}

std::wstring part_text(std::wstring text) {
  std::replace(text.begin(), text.end(), L'\t', L' ');
  const wchar_t* space = L" \t\n\r\f\v";
  auto first = text.find_first_not_of(space);
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

ItemLook menu_item_look(std::uint32_t state) {
  using namespace item;
  return {(state & (HOTLIGHT | SELECTED)) ? palette::HOT : palette::BG,
          (state & (GRAYED | DISABLED)) ? palette::DISABLED_TEXT : palette::TEXT, (state & NO_ACCEL) != 0};
}

Box line_under_menu(const Box& c) { return {c.left, c.top - 1, c.right, c.top}; }

bool Register::add(std::uintptr_t window, Kind kind) {
  return pairs_.insert({window, static_cast<unsigned>(kind)}).second;
}

void Register::forget(std::uintptr_t window, Kind kind) { pairs_.erase({window, static_cast<unsigned>(kind)}); }

bool Register::has(std::uintptr_t window, Kind kind) const {
  return pairs_.count({window, static_cast<unsigned>(kind)}) != 0;
}

std::string failure_line(const std::string& type, const std::string& text) {
  return "dark_mode painter: " + type + ": " + text;
}

}  // namespace vellora::ui::paint
