// The action channel: the one seam through which Self Drive reads another application's
// window and acts on it, and the records that cross it. An action answers with evidence,
// never a claim of success, and a channel never retries an action on its own. A channel
// belongs to one run, which makes one call at a time; every call blocks its worker thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/desktop_windows.h"
#include "selfdrive/focus.h"
#include "selfdrive/shot.h"

namespace vellora::selfdrive {

// The evidence an action's verdict rests on, paired with `landed`: "moved" with true, "no
// change" and "not sent" with false, "no evidence" and "redrew" with unknown.
inline constexpr std::string_view MOVED = "moved";
inline constexpr std::string_view NO_CHANGE = "no change";
inline constexpr std::string_view NO_EVIDENCE = "no evidence";
inline constexpr std::string_view REDREW = "redrew";
inline constexpr std::string_view NOT_SENT = "not sent";

// The most key presses one `send_key` call makes.
inline constexpr int MOST_PRESSES = 50;

// A top-level window that can be driven.
struct Target {
  std::string key;   // the window handle in decimal digits; names the window for a run
  std::string name;  // the title when the window was listed
  std::string app;   // the program the window belongs to; empty when it cannot be told

  Target(std::string key, std::string name, std::string app = {});
  Target(platform::WindowHandle handle, std::string name, std::string app = {});

  // One line of a list of windows: "{key}: {name}", then " (app: {app})" when the app is
  // known, even when it repeats the title.
  std::string listing() const;

  // For logs: Target(key "name").
  std::string text() const;
};

// What `describe` found: the text for Claude, and whether the window exposed nothing
// readable at all.
struct Reading {
  std::string text;
  bool empty = false;
};

// What an attempted action did. `landed` is true when seen to take effect, false when
// checked and it did not (or nothing was sent), and unknown when nothing can tell; unknown
// is never to be read as false.
struct ActionResult {
  ActionResult(std::optional<bool> landed_, std::string_view evidence_, std::string detail_ = {},
               std::optional<std::string> action_ = std::nullopt)
      : landed(landed_), evidence(evidence_), detail(std::move(detail_)), action(std::move(action_)) {}

  std::optional<bool> landed;
  std::string evidence;               // one of the evidence words
  std::string detail;                 // what was done and seen, in words
  std::optional<std::string> action;  // what was sent, without a verdict

  // The four fields under "landed", "evidence", "detail" and "action" (null for unknown
  // or nothing).
  nlohmann::json as_dict() const;
};

// An action or reading that cannot be attempted at all (the window closed, a number never
// handed out, an impossible argument). The message is one sentence, shown to Claude as is.
class ChannelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A required operation the channel does not supply: a programming fault.
class NotSupplied : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The channel interface. Operations marked required throw NotSupplied unless a channel
// supplies them; the others have the behaviour given. Points are whole numbers in the
// target's client area (0,0 its top left); `index` is a control number of the last look.
class Channel {
 public:
  virtual ~Channel() = default;

  // How the channel is named in the drive's opening line and in logs.
  virtual std::string name() const { return "channel"; }
  // Whether the acting operations really act.
  virtual bool acts() const { return true; }

  // Readings.

  // Required: the windows that can be driven, the window in front first.
  virtual std::vector<Target> list_targets();
  // Required: the target's numbered controls, narrowed to those mentioning `containing`
  // and to `within` ("dialog" or "focus") without changing a number.
  virtual Reading describe(const Target& target, const std::optional<std::string>& containing = std::nullopt,
                           const std::optional<std::string>& within = std::nullopt);
  // Required: the window's text (its lines holding `containing`), or one numbered
  // control's whole content.
  virtual std::string read(const Target& target, std::optional<int> index = std::nullopt,
                           const std::optional<std::string>& containing = std::nullopt);
  // Required: the window's text as lines, for watching the words change.
  virtual std::vector<std::string> lines(const Target& target,
                                         const std::optional<std::string>& containing = std::nullopt);
  // Where keyboard focus is; nothing when not in the target or not known (default nothing).
  virtual std::optional<Focus> focus_now(const Target& target);
  // The target's title now (default: the title it was listed with).
  virtual std::string title_of(const Target& target);
  // What the window in front is called; empty when unknown (the default).
  virtual std::string front_name();
  // Whether the window in front is a notification pop-up (default false).
  virtual bool notification_in_front();
  // The (control type id, name) the last look numbered `index`, or nothing (the default).
  virtual std::optional<std::pair<int, std::string>> numbered(const Target& target, int index);
  // The target process's other visible windows, handle to title (default none).
  virtual std::map<std::string, std::string> windows_of(const Target& target);
  // Begins gathering the target's announcements in place of any earlier target; nothing
  // stops listening (default: does nothing).
  virtual void listen(const std::optional<Target>& target);
  // What the target announced since last asked, oldest first; asking empties the store
  // (default none).
  virtual std::vector<std::string> heard();
  // `heard`, once the target has had a short while to respond (default: `heard`).
  virtual std::vector<std::string> heard_settled();
  // Required: a picture of the target, with the labelled grid and outlines when `grid`.
  virtual Shot see(const Target& target, bool grid = true);
  // Required: whether the target or a dialog it opened is the window in front.
  virtual bool is_front(const Target& target);

  // Actions: each attempted once, answered with evidence.

  // Required: brings the target forward; already in front counts as success.
  virtual ActionResult focus(const Target& target);
  // Required: starts an application from a shortcut path, an executable path or an
  // Apps-folder id.
  virtual ActionResult launch(const std::string& path);
  // Required: opens a web address in the user's default browser.
  virtual ActionResult launch_url(const std::string& url);
  // The labels of the applications in the notification area (default none).
  virtual std::vector<std::string> list_tray();
  // Required: presses a running application's tray icon and waits for its window.
  virtual ActionResult open_from_tray(const std::string& label);
  // Required: clicks `count` times with "left", "right" or "middle".
  virtual ActionResult click(const Target& target, int x, int y, const std::string& button = "left", int count = 1);
  // Required: press, travel and release as one call.
  virtual ActionResult drag(const Target& target, int from_x, int from_y, int to_x, int to_y,
                            const std::string& button = "left");
  // Required: operates the control the last look numbered `index`.
  virtual ActionResult activate(const Target& target, int index);
  // Required: puts text into the numbered field without typing it.
  virtual ActionResult set_field(const Target& target, int index, const std::string& text);
  // Required: types text into the focused control.
  virtual ActionResult type_text(const Target& target, const std::string& text);
  // Required: presses a key or chord up to `times` times (at most MOST_PRESSES), stopping
  // once focus is on a control whose name contains `stop_on`; one step however many.
  virtual ActionResult send_key(const Target& target, const std::string& key, int times = 1,
                                const std::optional<std::string>& stop_on = std::nullopt);
  // Required: scrolls the view under a point by `amount` notches, positive down.
  virtual ActionResult scroll(const Target& target, int x, int y, int amount);

 protected:
  // Throws NotSupplied for the required operation `operation`.
  [[noreturn]] void not_supplied(std::string_view operation) const;
};

}  // namespace vellora::selfdrive
