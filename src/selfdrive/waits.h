// Watching a target until a chosen condition is met: a text shown or gone, a line that
// changes, focus that moves, a numbered control that changes, or anything at all. A watch
// polls the same readings `read` gives, and ends early on a new window of the target's
// process, a reading that fails, or a pause by the user. It depends only on the callables
// it is given, its sleep and clock included, so its logic runs without any window.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selfdrive/focus.h"

namespace vellora::selfdrive {

inline constexpr double POLL = 0.5;
inline constexpr double DEFAULT_SECONDS = 20;
inline constexpr double LONGEST_SECONDS = 60;

// The window's lines holding the words (nothing: all of them), in order.
using LinesReading = std::function<std::vector<std::string>(const std::optional<std::string>&)>;
// The focus reading, or nothing when focus is not in the target.
using FocusReading = std::function<std::optional<Focus>()>;
// One numbered control's whole reading.
using ControlReading = std::function<std::string()>;

// A condition to wait for. Its sentences are fragments: lower case first, no full stop.
class Condition {
 public:
  virtual ~Condition() = default;
  // Takes the starting reading; may raise ChannelError.
  virtual void start() = 0;
  // A sentence when the condition is met now, else nothing.
  virtual std::optional<std::string> check() = 0;
  // A sentence when the announcement meets the condition, else nothing.
  virtual std::optional<std::string> heard(const std::string&) { return std::nullopt; }
  // What was not found, for the answer after a time-out or a new window.
  virtual std::string missed() = 0;
  // Whether any change of the window ends the watch (its new-window sentence is shorter).
  virtual bool anything() const { return false; }
};

// A line contains `text` (with `gone`: no line does); an announcement containing it, in
// any case, meets it too unless `gone`.
std::unique_ptr<Condition> text_shown(LinesReading lines, std::string text, bool gone = false);
// The lines holding `text` read otherwise than at the start.
std::unique_ptr<Condition> line_changed(LinesReading lines, std::string text);
// Focus is on another control, or the same one with another value, not counting arrival
// on the pressed control ((control type, name) of the control the action pressed).
std::unique_ptr<Condition> focus_moved(FocusReading focus, std::optional<std::pair<int, std::string>> pressed);
// The numbered control's whole reading differs from the start.
std::unique_ptr<Condition> control_changed(ControlReading read, int number);
// Focus moved, the window's words changed in any way, or anything was announced.
std::unique_ptr<Condition> anything_changed(LinesReading lines, FocusReading focus = nullptr,
                                            std::optional<std::pair<int, std::string>> pressed = std::nullopt);

// The first sentence the condition gives for an announcement heard before the wait.
std::optional<std::string> already(Condition& condition, const std::vector<std::string>& heard);

// The end of a watch.
struct Waited {
  std::optional<std::string> found;  // what happened; nothing when the time ran out
  std::vector<std::string> heard;    // announcements that did not end it, oldest first
  double elapsed = 0;                // seconds from the start to the end
};

// What a watch is given besides its condition.
struct WatchSeams {
  std::function<std::vector<std::string>()> heard;        // announcements since last asked
  std::function<std::vector<std::string>()> new_windows;  // titles of windows opened since the start
  std::function<void()> stop;                             // raises when the run was stopped
  std::function<bool()> paused;                           // the user's input paused the run
  std::function<void()> wait_out;                         // blocks until the user lets it go on
  std::function<void(double)> sleep;                      // sleeps that many seconds
  std::function<double()> clock;                          // a monotonic clock in seconds
};

// Polls until the condition is met or the watch ends otherwise. Without `began` the clock
// is read and the condition started here (its ChannelError passes out).
Waited watch(Condition& condition, const WatchSeams& seams, double seconds, std::optional<double> began = std::nullopt);

// The seconds of the monotonic clock, and a sleep of that many seconds.
double monotonic_seconds();
void sleep_seconds(double seconds);

}  // namespace vellora::selfdrive
