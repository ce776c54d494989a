// Linux: the simulated input sink over the simulated desktop.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "platform/input.h"
#include "platform/posix/simulated_clipboard.h"
#include "platform/posix/simulated_desktop.h"
#include "platform/posix/simulated_input.h"
#include "text/text_units.h"

namespace vellora::platform {
namespace {

using input::Record;

struct Sink {
  std::mutex mutex;
  std::vector<std::vector<Record>> batches;
  std::set<int> held;
  std::optional<std::size_t> accept;
  simulated_input::Typing typing = simulated_input::Typing::appends;
  std::map<char16_t, int> layout;
  input::ScreenArea screen{0, 0, 1280, 1024};
  int drag = 4;
  std::map<WindowHandle, std::optional<input::GuiThread>> threads;
  std::map<WindowHandle, std::uint32_t> styles;
  std::set<WindowHandle> hung;
  bool forcing_lands = true;
  std::vector<WindowHandle> forced;
  std::function<void(const std::vector<Record>&)> hook;
  std::pair<int, int> pointer{0, 0};
  bool all_selected = false;
  char16_t pending_high = 0;
};

Sink& sink() {
  static Sink s;
  return s;
}

int us_layout(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - u'a' + 'A';
  if (c >= u'A' && c <= u'Z') return 0x100 | c;
  if (c >= u'0' && c <= u'9') return c;
  if (c == u' ') return 0x20;
  static const std::u16string shifted_digits = u")!@#$%^&*(";
  if (auto at = shifted_digits.find(c); at != std::u16string::npos) return 0x100 | ('0' + static_cast<int>(at));
  static const std::map<char16_t, int> symbols = {
      {u'=', 0xBB},  {u'+', 0x1BB}, {u'-', 0xBD}, {u'_', 0x1BD}, {u',', 0xBC}, {u'<', 0x1BC},
      {u'.', 0xBE},  {u'>', 0x1BE}, {u'/', 0xBF}, {u'?', 0x1BF}, {u';', 0xBA}, {u':', 0x1BA},
      {u'\'', 0xDE}, {u'"', 0x1DE}, {u'[', 0xDB}, {u'{', 0x1DB}, {u']', 0xDD}, {u'}', 0x1DD},
      {u'\\', 0xDC}, {u'|', 0x1DC}, {u'`', 0xC0}, {u'~', 0x1C0}};
  auto it = symbols.find(c);
  return it == symbols.end() ? -1 : it->second;
}

bool focusable(int type) {
  switch (type) {
    case 50000:
    case 50002:
    case 50003:
    case 50004:
    case 50005:
    case 50007:
    case 50011:
    case 50013:
    case 50015:
    case 50016:
    case 50019:
    case 50024:
    case 50029:
    case 50030:
    case 50031: return true;
  }
  return false;
}

int generic(int vk) {
  switch (vk) {
    case input::VKEY_LSHIFT:
    case input::VKEY_RSHIFT: return input::VKEY_SHIFT;
    case input::VKEY_LCONTROL:
    case input::VKEY_RCONTROL: return input::VKEY_CONTROL;
    case input::VKEY_LMENU:
    case input::VKEY_RMENU: return input::VKEY_MENU;
    case input::VKEY_RWIN: return input::VKEY_LWIN;
  }
  return vk;
}

bool is_modifier(int vk) {
  const int g = generic(vk);
  return g == input::VKEY_SHIFT || g == input::VKEY_CONTROL || g == input::VKEY_MENU || g == input::VKEY_LWIN;
}

// The focusable elements of the window in front, in tree order, and which has focus.
std::vector<UiaElementPtr> focus_ring(int& focused) {
  std::vector<UiaElementPtr> ring;
  focused = -1;
  const WindowHandle front = foreground_window();
  if (front == NO_WINDOW) return ring;
  try {
    auto all = automation().element_from_handle(front)->find_all(UiaCondition::everything);
    for (int i = 0, n = all->length(); i < n; ++i) {
      UiaElementPtr e = all->element(i);
      if (!e->enabled() || !focusable(e->control_type())) continue;
      if (e->has_focus()) focused = static_cast<int>(ring.size());
      ring.push_back(std::move(e));
    }
  } catch (const UiaError&) {
    ring.clear();
  }
  return ring;
}

void move_focus(int step) {
  int at = -1;
  std::vector<UiaElementPtr> ring = focus_ring(at);
  if (ring.empty()) return;
  const int n = static_cast<int>(ring.size());
  const int to = at < 0 ? 0 : ((at + step) % n + n) % n;
  ring[static_cast<std::size_t>(to)]->set_focus();
  sink().all_selected = false;
}

// Down and Up: the next or previous element of the focused one's type; none past the end.
void move_in_list(int step) {
  int at = -1;
  std::vector<UiaElementPtr> ring = focus_ring(at);
  if (at < 0) return;
  const int type = ring[static_cast<std::size_t>(at)]->control_type();
  for (int i = at + step; i >= 0 && i < static_cast<int>(ring.size()); i += step) {
    if (ring[static_cast<std::size_t>(i)]->control_type() == type) {
      ring[static_cast<std::size_t>(i)]->set_focus();
      return;
    }
  }
}

UiaElementPtr focused_element() {
  try {
    return automation().focused_element();
  } catch (const UiaError&) {
    return nullptr;
  }
}

void change_value(const std::function<std::string(const std::string&)>& change) {
  UiaElementPtr e = focused_element();
  if (!e) return;
  std::optional<std::string> now = e->value();
  if (!now) return;
  bool replace = false;
  {
    std::lock_guard lock(sink().mutex);
    replace = sink().all_selected;
    sink().all_selected = false;
  }
  e->set_value(change(replace ? std::string() : *now));
}

void type_character(char32_t c) {
  simulated_input::Typing typing;
  {
    std::lock_guard lock(sink().mutex);
    typing = sink().typing;
  }
  if (typing == simulated_input::Typing::ignored) return;
  std::string ch;
  chat::append_utf8(ch, c);
  change_value([&](const std::string& old) { return typing == simulated_input::Typing::keeps_last ? ch : old + ch; });
}

void act_on(const std::vector<Record>& batch) {
  std::set<int> down;
  for (const Record& r : batch) {
    if (r.type == input::MOUSE) {
      if (r.flags & input::MOUSE_ABSOLUTE) {
        std::lock_guard lock(sink().mutex);
        const input::ScreenArea& s = sink().screen;
        const double w = std::max(1, s.width - 1);
        const double h = std::max(1, s.height - 1);
        sink().pointer = {s.left + static_cast<int>(std::lround(r.dx * w / input::ABSOLUTE_RANGE)),
                          s.top + static_cast<int>(std::lround(r.dy * h / input::ABSOLUTE_RANGE))};
      }
      continue;
    }
    const bool up = r.flags & input::KEY_UP;
    if (r.flags & input::KEY_UNICODE) {
      if (up) continue;
      const char16_t unit = r.scan;
      if (unit >= 0xD800 && unit < 0xDC00) {
        sink().pending_high = unit;
        continue;
      }
      char32_t c = unit;
      if (unit >= 0xDC00 && unit < 0xE000 && sink().pending_high) {
        c = 0x10000 + ((static_cast<char32_t>(sink().pending_high) - 0xD800) << 10) + (unit - 0xDC00);
      }
      sink().pending_high = 0;
      type_character(c);
      continue;
    }
    const int vk = r.vk;
    if (is_modifier(vk)) {
      if (up)
        down.erase(generic(vk));
      else
        down.insert(generic(vk));
      continue;
    }
    if (up) continue;
    bool ctrl = down.count(input::VKEY_CONTROL) > 0;
    bool shift = down.count(input::VKEY_SHIFT) > 0;
    {
      std::lock_guard lock(sink().mutex);
      for (int held : sink().held) {
        ctrl = ctrl || generic(held) == input::VKEY_CONTROL;
        shift = shift || generic(held) == input::VKEY_SHIFT;
      }
    }
    if (vk == input::VKEY_TAB) {
      move_focus(shift ? -1 : 1);
    } else if (vk == input::VKEY_DOWN || vk == input::VKEY_UP) {
      move_in_list(vk == input::VKEY_DOWN ? 1 : -1);
    } else if (vk == input::VKEY_BACK) {
      change_value([](const std::string& old) {
        std::u32string t = chat::to_utf32(old);
        if (!t.empty()) t.pop_back();
        return chat::from_utf32(t);
      });
    } else if (ctrl && vk == 'A') {
      std::lock_guard lock(sink().mutex);
      sink().all_selected = true;
    } else if (ctrl && vk == 'V') {
      if (std::optional<std::string> text = simulated_clipboard::text_to_paste()) {
        change_value([&](const std::string& old) { return old + *text; });
      }
    }
  }
}

}  // namespace

namespace input {

std::size_t send(const std::vector<Record>& batch) {
  if (batch.empty()) return 0;
  std::vector<Record> taken = batch;
  std::function<void(const std::vector<Record>&)> hook;
  {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    if (s.accept && taken.size() > *s.accept) taken.resize(*s.accept);
    s.batches.push_back(taken);
    for (const Record& r : taken) {
      if (r.type == KEYBOARD && (r.flags & KEY_UP) && !(r.flags & KEY_UNICODE)) s.held.erase(r.vk);
    }
    hook = s.hook;
  }
  act_on(taken);
  if (hook) hook(taken);
  return taken.size();
}

bool key_down(int vk) {
  std::lock_guard lock(sink().mutex);
  return sink().held.count(vk) > 0;
}

int layout_key(char16_t unit) {
  {
    std::lock_guard lock(sink().mutex);
    auto it = sink().layout.find(unit);
    if (it != sink().layout.end()) return it->second;
  }
  return us_layout(unit);
}

unsigned extended_scan(int vk) {
  switch (vk) {
    case VKEY_UP: return 0xE048;
    case VKEY_DOWN: return 0xE050;
    case VKEY_LEFT: return 0xE04B;
    case VKEY_RIGHT: return 0xE04D;
    case VKEY_HOME: return 0xE047;
    case VKEY_END: return 0xE04F;
    case VKEY_PRIOR: return 0xE049;
    case VKEY_NEXT: return 0xE051;
    case VKEY_INSERT: return 0xE052;
    case VKEY_DELETE: return 0xE053;
    case VKEY_APPS: return 0xE05D;
    case VKEY_LWIN: return 0xE05B;
    case VKEY_RWIN: return 0xE05C;
    case VKEY_RCONTROL: return 0xE01D;
    case VKEY_RMENU: return 0xE038;
    case VKEY_TAB: return 0x0F;
    case VKEY_RETURN: return 0x1C;
    case VKEY_ESCAPE: return 0x01;
    case VKEY_SPACE: return 0x39;
    case VKEY_SHIFT:
    case VKEY_LSHIFT: return 0x2A;
    case VKEY_CONTROL:
    case VKEY_LCONTROL: return 0x1D;
    case VKEY_MENU:
    case VKEY_LMENU: return 0x38;
  }
  return 0x10 + static_cast<unsigned>(vk & 0x3F);
}

ScreenArea virtual_screen() {
  std::lock_guard lock(sink().mutex);
  return sink().screen;
}

int drag_threshold() {
  std::lock_guard lock(sink().mutex);
  return sink().drag;
}

std::optional<GuiThread> gui_thread(WindowHandle window) {
  {
    std::lock_guard lock(sink().mutex);
    auto it = sink().threads.find(window);
    if (it != sink().threads.end()) return it->second;
  }
  GuiThread state;
  if (UiaElementPtr e = focused_element()) {
    const std::optional<RuntimeId> id = e->runtime_id();
    state.focus = state.caret_window = id && !id->empty() ? static_cast<WindowHandle>(id->back()) : 1;
    state.caret_left = static_cast<int>(chat::code_points(e->value().value_or("")));
  }
  return state;
}

WindowHandle window_at(int x, int y) {
  // The first visible window down the stacking order whose client area holds the point.
  for (WindowHandle w : top_level_windows()) {
    const std::optional<ClientFrame> f = client_frame(w);
    if (window_visible(w) && f && x >= f->left && x < f->left + f->width && y >= f->top && y < f->top + f->height) {
      return w;
    }
  }
  return NO_WINDOW;
}

std::optional<std::uint32_t> window_style(WindowHandle window) {
  std::lock_guard lock(sink().mutex);
  auto it = sink().styles.find(window);
  return it == sink().styles.end() ? 0x00CF0000u : it->second;
}

Forced force_foreground(WindowHandle window) {
  Forced forced;
  forced.front_before = foreground_window();
  bool lands = false;
  {
    std::lock_guard lock(sink().mutex);
    sink().forced.push_back(window);
    forced.hung = sink().hung.count(forced.front_before) > 0;
    lands = sink().forcing_lands;
  }
  forced.granted = true;
  forced.attached = forced.front_before != NO_WINDOW && !forced.hung;
  if (lands) simulated::set_foreground(window);
  return forced;
}

}  // namespace input

namespace simulated_input {

std::vector<std::vector<input::Record>> batches() {
  std::lock_guard lock(sink().mutex);
  return sink().batches;
}

void reset() {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  s.batches.clear();
  s.held.clear();
  s.accept.reset();
  s.typing = Typing::appends;
  s.layout.clear();
  s.screen = {0, 0, 1280, 1024};
  s.drag = 4;
  s.threads.clear();
  s.styles.clear();
  s.hung.clear();
  s.forcing_lands = true;
  s.forced.clear();
  s.hook = nullptr;
  s.pointer = {0, 0};
  s.all_selected = false;
  s.pending_high = 0;
}

void hold(int vk, bool down) {
  std::lock_guard lock(sink().mutex);
  if (down)
    sink().held.insert(vk);
  else
    sink().held.erase(vk);
}

void accept_at_most(std::optional<std::size_t> records) {
  std::lock_guard lock(sink().mutex);
  sink().accept = records;
}

void set_typing(Typing typing) {
  std::lock_guard lock(sink().mutex);
  sink().typing = typing;
}

void set_layout_key(char16_t unit, int answer) {
  std::lock_guard lock(sink().mutex);
  sink().layout[unit] = answer;
}

void set_virtual_screen(input::ScreenArea area) {
  std::lock_guard lock(sink().mutex);
  sink().screen = area;
}

void set_drag_threshold(int pixels) {
  std::lock_guard lock(sink().mutex);
  sink().drag = pixels;
}

void set_gui_thread(WindowHandle window, std::optional<input::GuiThread> state) {
  std::lock_guard lock(sink().mutex);
  sink().threads[window] = state;
}

void set_style(WindowHandle window, std::uint32_t style) {
  std::lock_guard lock(sink().mutex);
  sink().styles[window] = style;
}

void set_hung(WindowHandle window, bool hung) {
  std::lock_guard lock(sink().mutex);
  if (hung)
    sink().hung.insert(window);
  else
    sink().hung.erase(window);
}

void set_forcing_lands(bool lands) {
  std::lock_guard lock(sink().mutex);
  sink().forcing_lands = lands;
}

std::vector<WindowHandle> forced() {
  std::lock_guard lock(sink().mutex);
  return sink().forced;
}

void on_batch(std::function<void(const std::vector<input::Record>&)> hook) {
  std::lock_guard lock(sink().mutex);
  sink().hook = std::move(hook);
}

std::pair<int, int> pointer() {
  std::lock_guard lock(sink().mutex);
  return sink().pointer;
}

}  // namespace simulated_input
}  // namespace vellora::platform
