// The keyboard-and-mouse channel's shared routines, bringing a window forward, and acting
// on numbered controls.
#include "selfdrive/native_channel.h"

#include <algorithm>
#include <cstdio>

#include "selfdrive/readings.h"
#include "selfdrive/window_tests.h"
#include "store/applog.h"

namespace vellora::selfdrive {
namespace {

namespace in = platform::input;

constexpr double POLL = 0.03;
constexpr double DRAIN_TIMEOUT = 8.0;
constexpr double QUIET_FOR = 0.15;
constexpr double FOREGROUND_TIMEOUT = 1.5;
constexpr int FOREGROUND_ATTEMPTS = 3;

class RealSight final : public DesktopSight {
 public:
  ActOutcome act_on(WindowHandle window, int index, const std::optional<std::string>& text,
                    const Signature& expect) override {
    return selfdrive::act_on(window, index, text, expect);
  }
  std::optional<Picture> fingerprint(WindowHandle window) override { return selfdrive::fingerprint(window); }
  std::optional<Picture> spot(WindowHandle window, int x, int y) override { return selfdrive::spot(window, x, y); }
  std::optional<bool> moved(const std::optional<Picture>& before, const std::optional<Picture>& after) override {
    return selfdrive::moved(before, after);
  }
};

std::string handle_text(WindowHandle window) { return std::to_string(window); }

std::string front_text() {
  const WindowHandle front = platform::foreground_window();
  return handle_text(front) + " '" + platform::window_title(front) + "'";
}

std::string forced_text(const in::Forced& forced) {
  std::string text = "front was " + handle_text(forced.front_before);
  if (forced.restored) text += ", restored";
  text += forced.granted ? ", granted" : ", not granted";
  if (forced.tapped) text += ", tapped";
  if (forced.hung) text += ", front hung so input not attached";
  text += forced.attached ? ", attached" : ", not attached";
  for (const std::string& r : forced.refused) text += ", " + r;
  return text;
}

}  // namespace

DesktopSight& desktop_sight() {
  static RealSight sight;
  return sight;
}

bool bring_forward(WindowHandle window, Pace& pace) {
  for (int attempt = 1; attempt <= FOREGROUND_ATTEMPTS; ++attempt) {
    const in::Forced forced = in::force_foreground(window);
    log_line("bring_forward: attempt " + std::to_string(attempt) + ": " + forced_text(forced));
    const auto start = pace.now();
    while (true) {
      if (platform::foreground_window() == window) {
        log_line("bring_forward: in front after attempt " + std::to_string(attempt));
        return true;
      }
      if (pace.since(start) >= FOREGROUND_TIMEOUT) break;
      pace.sleep(Seconds(POLL));
    }
    log_line("bring_forward: attempt " + std::to_string(attempt) + " failed; in front instead: " + front_text());
  }
  return false;
}

NativeChannel::NativeChannel(DesktopSight& sight, Pace& pace, Opening& opening,
                             std::optional<std::string> own_executable)
    : DesktopChannel(std::move(own_executable)), sight_(sight), pace_(pace), opening_(opening),
      opening_check_([this] { poll_checks(); }) {}

std::chrono::steady_clock::duration NativeChannel::poll_checks() {
  if (stop_) stop_();
  if (!hold_) return {};
  const auto from = pace_.now();
  hold_();
  const auto held = pace_.now() - from;
  if (held > std::chrono::steady_clock::duration::zero()) log_line("wait: held by a pause");
  if (stop_) stop_();
  return held;
}

Reading NativeChannel::describe(const Target& target, const std::optional<std::string>& containing,
                                const std::optional<std::string>& within) {
  Reading reading = DesktopChannel::describe(target, containing, within);
  std::string line = "describe: '" + title_of(target) + "'";
  if (containing) line += ", containing '" + *containing + "'";
  if (within) line += ", within " + *within;
  if (reading.empty) line += ", nothing readable";
  log_line(line);
  return reading;
}

std::string NativeChannel::read(const Target& target, std::optional<int> index,
                                const std::optional<std::string>& containing) {
  std::string text = DesktopChannel::read(target, index, containing);
  const std::size_t lines = text.empty() ? 0 : static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  log_line("read: " + (index ? "number " + std::to_string(*index) : std::string("the window")) +
           (containing ? ", containing '" + *containing + "'" : std::string()) + ", " + std::to_string(lines) +
           " lines");
  return text;
}

Shot NativeChannel::see(const Target& target, bool grid) {
  Shot shot = DesktopChannel::see(target, grid);
  log_line("see: " + std::to_string(shot.width) + " by " + std::to_string(shot.height) + ", " + shot.source + ", " +
           std::to_string(shot.png.size()) + " bytes, " + std::to_string(shot.marked) + " outlined, " +
           std::to_string(shot.hidden) + " covered" + (shot.renumbered ? ", renumbered" : ""));
  return shot;
}

bool NativeChannel::is_front(const Target& target) {
  const bool front = DesktopChannel::is_front(target);
  log_line("is_front: " + target.key + " '" + target.name + "': " + (front ? "yes" : "no"));
  return front;
}

WindowHandle NativeChannel::require_focus(const Target& target) {
  const WindowHandle window = hwnd_of(target);
  if (!in_front(window)) {
    log_line("refused " + target.text() + ": not in front; in front instead: " + front_text());
    throw ChannelError(title_of(target) + " is not in front any more, so nothing was sent. Bring it forward first.");
  }
  return window;
}

std::optional<Witness> NativeChannel::witness(WindowHandle window) {
  std::optional<in::GuiThread> thread = in::gui_thread(window);
  if (!thread) return std::nullopt;
  return Witness{*thread, platform::window_title(window)};
}

void NativeChannel::drain(WindowHandle window) {
  auto start = pace_.now();
  auto quiet_since = start;
  std::optional<Witness> last = witness(window);
  while (true) {
    pace_.sleep(Seconds(POLL));
    const auto held = poll_checks();
    start += held;
    quiet_since += held;
    std::optional<Witness> now = witness(window);
    if (now != last) {
      last = std::move(now);
      quiet_since = pace_.now();
    }
    if (pace_.since(quiet_since) >= QUIET_FOR) return;
    if (pace_.since(start) >= DRAIN_TIMEOUT) {
      log_line("drain: " + handle_text(window) + " still busy after 8 seconds");
      return;
    }
  }
}

ActionResult NativeChannel::verdict(WindowHandle window, const std::optional<Witness>& before,
                                    const std::string& what) {
  const std::optional<Witness> after = witness(window);
  const bool changed = before && after && before != after;
  log_line("witness: " + what + (before && after ? (changed ? ": changed" : ": unchanged") : ": unreadable"));
  if (!before || !after) return {std::nullopt, NO_EVIDENCE, what + ", and there was no way to check it.", what};
  if (changed) return {true, MOVED, what + ", and the window changed."};
  return {std::nullopt, NO_EVIDENCE, what + ", but nothing observable changed.", what};
}

std::optional<ActionResult> NativeChannel::closed(WindowHandle window, const std::string& what) {
  if (platform::is_window(window)) return std::nullopt;
  log_line("closed: " + handle_text(window) + " after " + what);
  return ActionResult{true, MOVED, what + ", and the window closed."};
}

ActionResult NativeChannel::focus(const Target& target) {
  const WindowHandle window = hwnd_of(target);
  log_line("focus: wanted " + handle_text(window) + " '" + platform::window_title(window) + "', in front " +
           front_text());
  if (in_front(window)) return {true, MOVED, "It was already at the front."};
  if (bring_forward(window, pace_)) return {true, MOVED, "It is now at the front."};
  return {false, NO_CHANGE, "Windows would not bring it forward. Something modal may be holding the foreground."};
}

namespace {

std::optional<Focus> focus_or_none(bool dialog) {
  try {
    return focus_in(dialog);
  } catch (const platform::UiaError&) {
    return std::nullopt;
  }
}

}  // namespace

ActionResult NativeChannel::activate(const Target& target, int index) {
  const WindowHandle window = require_focus(target);
  const Signature signature = expected(window, index);
  const std::optional<Witness> before = witness(window);
  const std::optional<Focus> focus_before = focus_or_none(true);
  ActOutcome acted;
  try {
    acted = sight_.act_on(window, index, std::nullopt, signature);
  } catch (const platform::UiaError& e) {
    throw ChannelError(e.what());
  }
  if (acted.landed) {
    log_line("activate " + std::to_string(index) + ": " + acted.what + (*acted.landed ? " (landed)" : " (not landed)"));
    return {*acted.landed, *acted.landed ? MOVED : NO_CHANGE, acted.what};
  }
  drain(window);
  return press_verdict(window, before, focus_before, signature, acted.what);
}

ActionResult NativeChannel::set_field(const Target& target, int index, const std::string& text) {
  const WindowHandle window = require_focus(target);
  const Signature signature = expected(window, index);
  const std::optional<Witness> before = witness(window);
  ActOutcome acted;
  try {
    acted = sight_.act_on(window, index, text, signature);
  } catch (const platform::UiaError& e) {
    throw ChannelError(e.what());
  }
  if (acted.landed == true) return {true, MOVED, acted.what};
  drain(window);
  return verdict(window, before, acted.what);
}

}  // namespace vellora::selfdrive
