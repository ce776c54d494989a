// Judging a key or a press by where keyboard focus went.
#include <algorithm>

#include "selfdrive/native_channel.h"
#include "selfdrive/readings.h"
#include "store/applog.h"

namespace vellora::selfdrive {
namespace {

constexpr double FOCUS_POLL = 0.03;
constexpr double PRESS_FOCUS_SETTLE = 1.5;
constexpr double PRESSED_GRACE = 0.3;
constexpr double STILL_GAP = 0.05;

// Roles whose controls use arrows and letters themselves.
constexpr std::string_view OWN_KEYS[] = {"tab item",  "combo box",    "data item", "list item", "menu item",
                                         "tree item", "radio button", "edit",      "slider",    "spinner"};

bool uses_own_keys(const std::string& role) {
  return std::find(std::begin(OWN_KEYS), std::end(OWN_KEYS), role) != std::end(OWN_KEYS);
}

std::string joined(const std::vector<std::string>& parts, std::string_view gap) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : std::string(gap)) + p;
  return out;
}

std::optional<Focus> plain_focus() {
  try {
    return focus_in(false);
  } catch (const platform::UiaError&) {
    return std::nullopt;
  }
}

// The new control's description, naming its container when that differs from before.
std::string where_of(const Focus& after, const Focus& before) {
  return after.describe(after.container.has_value() && after.container != before.container);
}

}  // namespace

bool focus_changed(const std::optional<Focus>& before, const std::optional<Focus>& after) {
  if (!after) return false;
  return !after->same_control(before) || after->state() != before->state();
}

bool reads_alike(const Focus& before, const Focus& after) {
  return before.describe() == after.describe() && before.length == after.length;
}

std::optional<Focus> NativeChannel::settled_focus(const std::optional<Focus>& before, double budget,
                                                  const std::function<bool(const Focus&)>& ignore, double grace) {
  auto deadline = pace_.now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(budget));
  bool graced = false;
  while (true) {
    std::optional<Focus> now = plain_focus();
    if (!now) return std::nullopt;
    if (pace_.now() >= deadline) return now;
    if (focus_changed(before, now)) {
      if (!ignore || !ignore(*now)) return now;
      if (!graced) {
        graced = true;
        deadline = std::min(
            deadline, pace_.now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(grace)));
      }
    }
    pace_.sleep(Seconds(FOCUS_POLL));
  }
}

std::string NativeChannel::moved_to(WindowHandle window, const std::string& what, const std::string& where,
                                    const std::optional<std::pair<std::vector<int>, std::string>>& dialog_before) {
  const std::string plain = what + ", and focus moved to " + where + ".";
  if (!dialog_before) return plain;
  const bool had = !dialog_before->first.empty() || !dialog_before->second.empty();
  const std::optional<std::pair<platform::RuntimeId, std::string>> now = focused_dialog();
  if (now && (!had || now->first != dialog_before->first)) {
    set_live_before(window, live_regions(window));
    const std::string name = now->second.empty() ? "a dialog" : "dialog '" + now->second + "'";
    return what + ", and " + name + " opened, with focus on " + where + ".";
  }
  if (had && !now) {
    const std::vector<std::string> remembered = live_before(window).value_or(std::vector<std::string>{});
    forget_live_before(window);
    std::vector<std::string> fresh;
    for (const std::string& text : live_regions(window)) {
      if (std::find(remembered.begin(), remembered.end(), text) == remembered.end()) fresh.push_back("'" + text + "'");
    }
    const std::string name = dialog_before->second.empty() ? "the dialog" : "dialog '" + dialog_before->second + "'";
    std::string sentence = what + ", and " + name + " closed, and focus moved to " + where + ".";
    if (!fresh.empty()) sentence += " The page's status now says " + joined(fresh, "; ") + ".";
    return sentence;
  }
  return plain;
}

std::optional<Picture> NativeChannel::still_picture(WindowHandle window) {
  std::optional<Picture> first = sight_.fingerprint(window);
  if (!first) return std::nullopt;
  pace_.sleep(Seconds(STILL_GAP));
  std::optional<Picture> second = sight_.fingerprint(window);
  if (sight_.moved(first, second) != false) return std::nullopt;
  return second;
}

ActionResult NativeChannel::key_verdict(WindowHandle window, const std::optional<Witness>& before,
                                        const std::optional<Focus>& focus_before, const std::string& what,
                                        const std::optional<Focus>& after_given, bool reader_may_take,
                                        const std::optional<Picture>& still) {
  if (!focus_before) return verdict(window, before, what);
  const std::optional<Focus> after = after_given ? after_given : settled_focus(focus_before);
  if (std::optional<ActionResult> gone = closed(window, what)) return *gone;
  if (!after) return verdict(window, before, what);
  const std::string at = after->describe();
  log_line("key: " + what + "; focus on " + at);
  if (!after->same_control(focus_before)) {
    if (reads_alike(*focus_before, *after)) {
      return {std::nullopt, NO_EVIDENCE,
              what + ". Focus is on " + at +
                  ", which reads exactly as before, so there is no telling whether it moved or anything changed.",
              what + ". Focus is on " + at};
    }
    return {true, MOVED, moved_to(window, what, where_of(*after, *focus_before), focus_before->dialog)};
  }
  if (after->state() != focus_before->state()) {
    std::vector<std::string> changes = after->changes_from(*focus_before);
    const std::string words = changes.empty() ? "changed" : joined(changes, ", ");
    return {true, MOVED, what + ", and " + focus_before->label() + " " + words + "."};
  }
  if (still && sight_.moved(still, sight_.fingerprint(window)) == true) {
    return {std::nullopt, REDREW,
            what + ". Focus stayed on " + at +
                " and it did not change, but the window redrew straight after, so the key probably did something "
                "there, such as zooming or selecting",
            what + ". Focus stayed on " + at};
  }
  std::string detail = what + ", but focus stayed on " + at + " and it did not change.";
  if (reader_may_take) {
    detail += uses_own_keys(after->role)
                  ? " It may already have been at the end, or this control does not use that key."
                  : " In a web page, an arrow or a letter that changes nothing was probably taken by the screen "
                    "reader's reading mode.";
  }
  return {std::nullopt, NO_EVIDENCE, detail, what + ". Focus stayed on " + at};
}

ActionResult NativeChannel::press_verdict(WindowHandle window, const std::optional<Witness>& before,
                                          const std::optional<Focus>& focus_before, const Signature& pressed,
                                          const std::string& what) {
  if (!focus_before) return verdict(window, before, what);
  const auto start = pace_.now();
  const std::optional<Focus> after = settled_focus(
      focus_before, PRESS_FOCUS_SETTLE, [&](const Focus& f) { return f.is_on(pressed); }, PRESSED_GRACE);
  if (std::optional<ActionResult> gone = closed(window, what)) return *gone;
  if (!after) return verdict(window, before, what);
  log_line("press: " + what + "; focus on " + after->describe() + " after " +
           std::to_string(static_cast<int>(pace_.since(start) * 1000)) + " ms");
  if (after->same_control(focus_before) || reads_alike(*focus_before, *after)) return verdict(window, before, what);
  if (!after->is_on(pressed)) {
    return {true, MOVED, moved_to(window, what, where_of(*after, *focus_before), focus_before->dialog)};
  }
  ActionResult result = verdict(window, before, what);
  const std::string itself = " Focus is now on " + after->describe() + " itself.";
  result.detail += itself;
  if (result.action) *result.action += "." + itself;
  return result;
}

}  // namespace vellora::selfdrive
