// The keyboard-and-mouse channel's keyboard operations: typing or pasting text into the
// focused control, and pressing a key or chord once or repeatedly.
#include <algorithm>

#include "selfdrive/borrowed_clipboard.h"
#include "selfdrive/native_channel.h"
#include "selfdrive/readings.h"
#include "store/applog.h"
#include "text/text_case.h"
#include "text/text_trim.h"
#include "text/text_units.h"

namespace vellora::selfdrive {
namespace {

constexpr std::size_t CLIPBOARD_OVER = 30;
constexpr double PASTE_WAIT = 8.0;
constexpr double POLL = 0.03;

std::optional<Focus> reading(bool dialog) {
  try {
    return focus_in(dialog);
  } catch (const platform::UiaError&) {
    return std::nullopt;
  }
}

// Whether a paste certainly did not arrive: the field reports a value, focus stayed on it
// and it reads exactly as before.
bool paste_missed(const std::optional<Focus>& before, const std::optional<Focus>& after) {
  return before && before->value && after && after->same_control(before) && after->state() == before->state();
}

// Whether the field, empty before, plainly holds less than was typed.
bool field_dropped(const std::optional<Focus>& before, const std::optional<Focus>& after, std::size_t typed) {
  return before && before->length == 0 && after && after->same_control(before) && after->length > 0 &&
         static_cast<std::size_t>(after->length) < typed;
}

}  // namespace

bool NativeChannel::wait_for_paste(WindowHandle window, const std::optional<Focus>& before) {
  const auto start = pace_.now();
  const std::optional<Witness> first = witness(window);
  while (pace_.since(start) < PASTE_WAIT) {
    if (stop_) stop_();
    if (witness(window) != first) return true;
    if (before && focus_changed(before, reading(false))) return true;
    pace_.sleep(Seconds(POLL));
  }
  return false;
}

std::optional<std::string> NativeChannel::paste(const std::string& text, WindowHandle window,
                                                const std::optional<Focus>& before) {
  Borrowed lent(text, pace_);
  send_batch(control_chord('v'));
  auto sent = pace_.now();
  try {
    if (!wait_for_paste(window, before)) {
      if (paste_missed(before, reading(false))) {
        log_line("paste: did not arrive; sending it once more");
        send_batch(control_chord('v'));
        sent = pace_.now();
        wait_for_paste(window, before);
      } else {
        log_line("paste: nothing changed; giving the clipboard back anyway");
      }
    }
  } catch (...) {
    // Stopped before the paste showed: the target may still read the clipboard, so the
    // text stays lent for the rest of the paste's wait, and the user's own clipboard is
    // never what a late paste takes.
    const Seconds left = Seconds(PASTE_WAIT) - (pace_.now() - sent);
    log_line("paste: stopped before it showed; the clipboard is given back once the paste's time is out");
    lent.give_back_later(std::max(left, Seconds(0)));
    throw;
  }
  return lent.give_back();
}

std::optional<std::string> NativeChannel::replace_by_paste(const std::string& text, WindowHandle window) {
  clear_modifiers(pace_);
  send_batch(control_chord('a'));
  drain(window);
  return paste(text, window, reading(false));
}

ActionResult NativeChannel::type_text(const Target& target, const std::string& text) {
  const WindowHandle window = require_focus(target);
  if (text.empty()) return {false, NOT_SENT, "There was nothing to type."};
  const std::vector<std::string> held = clear_modifiers(pace_);
  const std::optional<Witness> before = witness(window);
  const std::optional<Focus> focus_before = reading(true);
  const std::size_t count = chat::code_points(text);
  std::string what = "typed " + std::to_string(count) + " characters";
  std::optional<std::string> clipboard_note;
  std::optional<Focus> settled;
  if (count > CLIPBOARD_OVER || text.find_first_of("\r\n") != std::string::npos) {
    clipboard_note = paste(text, window, focus_before);
    drain(window);
  } else {
    type_paced(text, pace_);
    drain(window);
    settled = settled_focus(focus_before);
    if (field_dropped(focus_before, settled, count)) {
      log_line("type: the field holds " + std::to_string(settled->length) + " of " + std::to_string(count) +
               " characters; pasting over it");
      clipboard_note = replace_by_paste(text, window);
      drain(window);
      settled = settled_focus(focus_before);
      what = "pasted " + std::to_string(count) + " characters after the field dropped the typing";
    }
  }
  ActionResult result = key_verdict(window, before, focus_before, what, settled);
  if (clipboard_note) result.detail += *clipboard_note;
  return noting_held(std::move(result), held);
}

ActionResult NativeChannel::send_key(const Target& target, const std::string& key, int times,
                                     const std::optional<std::string>& stop_on) {
  const WindowHandle window = require_focus(target);
  const std::vector<std::string> held = clear_modifiers(pace_);
  Batch events;
  bool reader = true;
  if (std::optional<std::string> character = typed_character(key)) {
    events = unicode_events(*character);
  } else {
    const Chord chord = parse_key(key);
    events = chord_events(chord);
    reader = reader_may_take(chord.modifiers, chord.key);
  }
  times = std::clamp(times <= 0 ? 1 : times, 1, MOST_PRESSES);
  std::optional<std::string> wanted;
  if (stop_on) wanted = lower_text(trimmed_view(*stop_on));
  const std::optional<Witness> before = witness(window);
  const std::optional<Focus> focus_before = reading(true);
  const std::optional<Picture> still = focus_before ? still_picture(window) : std::nullopt;
  if (wanted && !focus_before) {
    throw ChannelError(
        "Nothing was sent: focus cannot be read in this window, so there is no telling when it reaches that control. "
        "Give an exact number of presses instead.");
  }
  if (times == 1 && !wanted) {
    send_batch(events);
    drain(window);
    return noting_held(key_verdict(window, before, focus_before, "pressed " + key, std::nullopt, reader, still), held);
  }
  return noting_held(
      press_repeatedly(window, key, events, times, wanted, stop_on.value_or(""), before, focus_before, reader, still),
      held);
}

ActionResult NativeChannel::press_repeatedly(WindowHandle window, const std::string& key, const Batch& events,
                                             int times, const std::optional<std::string>& wanted,
                                             const std::string& stop_on, const std::optional<Witness>& before,
                                             const std::optional<Focus>& focus_before, bool reader_may_take,
                                             const std::optional<Picture>& still) {
  std::optional<Focus> last = focus_before;
  bool following = focus_before.has_value();
  bool reached = false;
  bool stuck = false;
  bool stopped = false;
  int presses = 0;
  while (presses < times) {
    if (between_presses_ && !between_presses_()) {
      stopped = true;
      break;
    }
    send_batch(events);
    ++presses;
    drain(window);
    if (!following) continue;
    std::optional<Focus> settled = settled_focus(last);
    if (!settled) {
      following = false;
      continue;
    }
    if (wanted && settled->is_called(*wanted)) {
      reached = true;
      last = std::move(settled);
      break;
    }
    if (!focus_changed(last, settled)) {
      stuck = true;
      break;
    }
    last = std::move(settled);
  }
  const std::string what = "pressed " + key + " " + std::to_string(presses) + (presses == 1 ? " time" : " times");
  ActionResult result =
      key_verdict(window, before, focus_before, what, following ? last : std::nullopt, reader_may_take, still);
  std::string notes;
  if (wanted && !reached) notes += " Focus never reached anything called '" + stop_on + "'.";
  if (stuck) notes += " The last press did not move focus, so it stopped there.";
  if (stopped) notes += " The drive was stopped, so no more presses were made.";
  if (notes.empty()) return result;
  return {result.landed, result.evidence, result.detail + notes};
}

}  // namespace vellora::selfdrive
