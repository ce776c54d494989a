// The keyboard-and-mouse channel's pointer operations: clicking, dragging and scrolling at
// a client point. The window under the point is tested first; nothing is sent twice.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "selfdrive/native_channel.h"
#include "selfdrive/window_tests.h"
#include "store/applog.h"

namespace vellora::selfdrive {
namespace {

namespace in = platform::input;
using platform::NO_WINDOW;

constexpr double HOVER_FIRST = 0.1;
constexpr double HOVER_POLL = 0.08;
constexpr double HOVER_FOR = 0.6;
constexpr double SETTLE_FOR = 3.0;
constexpr double SETTLE_POLL = 0.25;
constexpr double DRAG_HOLD = 0.15;
constexpr double DRAG_STEP_PAUSE = 0.012;
constexpr int MOST_NOTCHES = 50;

struct Button {
  std::string_view name;
  std::uint32_t press;
  std::uint32_t release;
};
constexpr Button BUTTONS[] = {{"left", 0x0002, 0x0004}, {"right", 0x0008, 0x0010}, {"middle", 0x0020, 0x0040}};

const Button& button_named(const std::string& name) {
  for (const Button& b : BUTTONS)
    if (b.name == name) return b;
  throw ChannelError("There is no " + name + " mouse button.");
}

struct CoverName {
  std::string_view window_class;
  std::string_view name;
};
constexpr CoverName COVER_NAMES[] = {{"Shell_TrayWnd", "The taskbar"},
                                     {"Shell_SecondaryTrayWnd", "The taskbar"},
                                     {"NotifyIconOverflowWindow", "The hidden icons tray"},
                                     {"TopLevelWindowForOverflowXamlIsland", "The hidden icons tray"}};

std::string window_facts(WindowHandle window) {
  if (window == NO_WINDOW) return "no window";
  const std::optional<std::uint32_t> style = in::window_style(window);
  const unsigned long pid = platform::window_process_id(window);
  if (!style || pid == 0) return "window gone";
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(*style));
  return "class " + platform::window_class_name(window) + ", style " + hex + ", owner " +
         std::to_string(platform::window_owner(window)) + ", process " + std::to_string(pid);
}

std::string at_words(int x, int y) { return std::to_string(x) + ", " + std::to_string(y); }

}  // namespace

bool is_popup_of(WindowHandle window, WindowHandle target) {
  if (window == NO_WINDOW) return false;
  if (owned_by(window, target)) return true;
  const std::optional<std::uint32_t> style = in::window_style(window);
  if (!style || !(*style & in::STYLE_POPUP) || (*style & in::STYLE_CAPTION) == in::STYLE_CAPTION) return false;
  const unsigned long pid = platform::window_process_id(window);
  if (pid == 0) return false;
  if (platform::window_process_id(target) == pid) return true;
  for (WindowHandle inside : platform::child_windows(target)) {
    if (platform::window_process_id(inside) == pid) return true;
  }
  return false;
}

std::string covering(WindowHandle window, const std::string& title) {
  if (window == NO_WINDOW) return "Something with no window of its own";
  if (!title.empty()) return title;
  const std::string window_class = platform::window_class_name(window);
  if (window_class.empty()) return "A window that has since gone";
  for (const CoverName& c : COVER_NAMES)
    if (c.window_class == window_class) return std::string(c.name);
  return "An unnamed window of class " + window_class;
}

Point NativeChannel::point_on(WindowHandle window, int x, int y) {
  const platform::ClientFrame frame = platform::client_frame(window).value_or(platform::ClientFrame{});
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) {
    throw ChannelError(at_words(x, y) + " is outside the window, which is " + std::to_string(frame.width) + " by " +
                       std::to_string(frame.height) + ". Look again: it may have been resized since you last saw it.");
  }
  const Point screen{frame.left + x, frame.top + y};
  const WindowHandle under = in::window_at(screen.first, screen.second);
  const WindowHandle root = under == NO_WINDOW ? NO_WINDOW : platform::window_root(under);
  if (root != NO_WINDOW && (root == window || is_popup_of(root, window))) return screen;
  const std::string title = root == NO_WINDOW ? std::string() : platform::window_title(root);
  log_line("point " + at_words(x, y) + " refused: covered by '" + title + "', " + window_facts(root));
  throw ChannelError(covering(root, title) +
                     " is covering that point, so the click would have landed there. Nothing "
                     "was sent.");
}

std::optional<Picture> NativeChannel::hover_settled(WindowHandle window, int x, int y) {
  const auto start = pace_.now();
  pace_.sleep(Seconds(HOVER_FIRST));
  std::optional<Picture> last = sight_.spot(window, x, y);
  while (last && pace_.since(start) < HOVER_FOR) {
    pace_.sleep(Seconds(HOVER_POLL));
    std::optional<Picture> next = sight_.spot(window, x, y);
    if (!next) return std::nullopt;
    if (sight_.moved(last, next) == false) return next;
    last = std::move(next);
  }
  return last;
}

ActionResult NativeChannel::pointer_evidence(WindowHandle window, const std::optional<Picture>& before_pixels,
                                             const std::optional<Witness>& before, const std::string& what,
                                             const std::optional<Picture>& spot, int x, int y) {
  const auto start = pace_.now();
  std::optional<bool> window_moved;
  bool spot_moved = false;
  while (true) {
    window_moved = sight_.moved(before_pixels, sight_.fingerprint(window));
    if (spot) spot_moved = sight_.moved(spot, sight_.spot(window, x, y)) == true;
    if (window_moved != false || spot_moved || pace_.since(start) >= SETTLE_FOR) break;
    pace_.sleep(Seconds(SETTLE_POLL));
  }
  std::string detail;
  if (spot_moved) {
    detail = what +
             ", and the spot clicked redrew straight after. That shows something there changed, not that it "
             "was the control you meant";
  } else if (!window_moved) {
    log_line("pointer: " + what + "; no picture; witness " + (witness(window) == before ? "unchanged" : "changed"));
    detail = what +
             ", and the window could not be photographed, so there is no way to tell whether anything "
             "changed. Look before deciding what happened";
  } else if (*window_moved && spot) {
    detail = what +
             ", and the screen changed afterwards, but not at the spot clicked. Something may have opened "
             "elsewhere, or the window may have redrawn for its own reasons";
  } else if (*window_moved) {
    detail = what + ", and the screen did change afterwards, though that only shows something repainted";
  } else {
    detail = what +
             ", and nothing on screen changed in the 3 seconds after it. A slow application may still be "
             "drawing, so look before deciding it did nothing";
  }
  return {std::nullopt, NO_EVIDENCE, detail};
}

ActionResult NativeChannel::click(const Target& target, int x, int y, const std::string& button, int count) {
  const Button& b = button_named(button);
  count = count >= 2 ? 2 : 1;
  const WindowHandle window = require_focus(target);
  const std::vector<std::string> held = clear_modifiers(pace_);
  const Point screen = point_on(window, x, y);
  send_batch({move_to(screen)}, THE_CLICK);
  const std::optional<Picture> spot = hover_settled(window, x, y);
  point_on(window, x, y);  // a tooltip the hover raised over the point refuses the click
  const std::optional<Witness> before = witness(window);
  const std::optional<Picture> pixels = sight_.fingerprint(window);
  Batch batch{move_to(screen)};
  for (int i = 0; i < count; ++i) {
    batch.push_back(mouse_event(b.press));
    batch.push_back(mouse_event(b.release));
  }
  send_batch(batch, THE_CLICK);
  drain(window);
  const std::string what = (count == 2 ? "double clicked at " : "clicked at ") + at_words(x, y);
  return noting_held(pointer_evidence(window, pixels, before, what, spot, x, y), held);
}

ActionResult NativeChannel::drag(const Target& target, int from_x, int from_y, int to_x, int to_y,
                                 const std::string& button) {
  const Button& b = button_named(button);
  const WindowHandle window = require_focus(target);
  const std::vector<std::string> held = clear_modifiers(pace_);
  const Point start = point_on(window, from_x, from_y);
  const Point end = point_on(window, to_x, to_y);
  if (std::hypot(double(to_x - from_x), double(to_y - from_y)) <= in::drag_threshold()) {
    throw ChannelError(at_words(from_x, from_y) + " and " + at_words(to_x, to_y) +
                       " are too close together to be a drag: Windows would treat it as a click. Nothing was sent.");
  }
  const std::optional<Witness> before = witness(window);
  const std::optional<Picture> pixels = sight_.fingerprint(window);
  const std::string what = "dragged from " + at_words(from_x, from_y) + " to " + at_words(to_x, to_y);
  log_line("drag: " + what + " with the " + button + " button");
  send_batch({move_to(start)}, THE_DRAG);
  pace_.sleep(Seconds(DRAG_HOLD));
  send_batch({mouse_event(b.press)}, THE_DRAG);
  // From here the release is sent whatever fails: a button left down would make every
  // later click a selection and every window follow the pointer.
  struct Release {
    const Button& button;
    bool done = false;
    void now() {
      done = true;
      send_batch({mouse_event(button.release)}, THE_DRAG);
    }
    ~Release() {
      if (done) return;
      try {
        send_batch({mouse_event(button.release)}, THE_DRAG);
      } catch (...) {
        log_line("drag: the release was refused while another failure ended the drag");
      }
    }
  } release{b};
  pace_.sleep(Seconds(DRAG_HOLD));
  for (const Point& p : drag_path(start, end)) {
    send_batch({move_to(p)}, THE_DRAG);
    pace_.sleep(Seconds(DRAG_STEP_PAUSE));
  }
  pace_.sleep(Seconds(DRAG_HOLD));
  release.now();
  drain(window);
  return noting_held(pointer_evidence(window, pixels, before, what, std::nullopt, 0, 0), held);
}

ActionResult NativeChannel::scroll(const Target& target, int x, int y, int amount) {
  if (amount == 0) {
    throw ChannelError(
        "Nothing was sent: scrolling by 0 would not move anything. Give the number of notches, "
        "positive to scroll down and negative to scroll up.");
  }
  const std::int64_t notches = std::clamp<std::int64_t>(std::llabs(static_cast<std::int64_t>(amount)), 1, MOST_NOTCHES);
  const std::int64_t signed_notches = amount > 0 ? notches : -notches;
  const WindowHandle window = require_focus(target);
  const std::vector<std::string> held = clear_modifiers(pace_);
  const Point screen = point_on(window, x, y);
  send_batch({move_to(screen)}, THE_SCROLL);
  const std::optional<Picture> spot = hover_settled(window, x, y);
  const std::optional<Witness> before = witness(window);
  const std::optional<Picture> pixels = sight_.fingerprint(window);
  const std::int64_t delta = -signed_notches * in::WHEEL_NOTCH;
  send_batch({move_to(screen), mouse_event(in::MOUSE_WHEEL, 0, 0, static_cast<std::uint32_t>(delta))}, THE_SCROLL);
  drain(window);
  const std::string what =
      std::string(signed_notches > 0 ? "scrolled down by " : "scrolled up by ") + std::to_string(notches);
  std::optional<bool> moved = sight_.moved(pixels, sight_.fingerprint(window));
  if (moved != true && spot) {
    const std::optional<bool> at_spot = sight_.moved(spot, sight_.spot(window, x, y));
    if (at_spot == true || !moved) moved = at_spot;
  }
  ActionResult result = !moved   ? verdict(window, before, what)
                        : *moved ? ActionResult{true, MOVED, what + ", and the view moved"}
                                 : ActionResult{false, NO_CHANGE,
                                                what +
                                                    ", and nothing moved. It may already be at the end, or the thing "
                                                    "under that point may not scroll"};
  return noting_held(std::move(result), held);
}

}  // namespace vellora::selfdrive
