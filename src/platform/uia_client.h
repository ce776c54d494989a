// The client side of UI Automation that Self Drive reads and acts through: a thread's
// automation object, the elements it hands out, their properties, patterns and the raw
// tree above them. Every call blocks and belongs to the thread that made the element; no
// element passes between threads. On Windows this is the system's in-process client; on
// Linux a simulated element tree that tests build (platform/posix/simulated_desktop.h).
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop_windows.h"

namespace vellora::platform {

// UI Automation failed to answer (distinct from an empty answer).
class UiaError : public std::runtime_error {
 public:
  explicit UiaError(const std::string& what, long code = 0) : std::runtime_error(what), code_(code) {}
  // The call's result code, 0 when no call failed.
  long code() const { return code_; }

 private:
  long code_;
};

// An element's identity: the integers of its runtime id, compared as a whole.
using RuntimeId = std::vector<int>;

// A rectangle in screen pixels.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const ScreenRect&) const = default;
  bool has_area() const { return right > left && bottom > top; }
};

// Control patterns by their published ids.
inline constexpr int PATTERN_INVOKE = 10000;
inline constexpr int PATTERN_VALUE = 10002;
inline constexpr int PATTERN_RANGE_VALUE = 10003;
inline constexpr int PATTERN_EXPAND_COLLAPSE = 10005;
inline constexpr int PATTERN_SELECTION_ITEM = 10010;
inline constexpr int PATTERN_TABLE_ITEM = 10013;
inline constexpr int PATTERN_TEXT = 10014;
inline constexpr int PATTERN_TOGGLE = 10015;
inline constexpr int PATTERN_LEGACY_ACCESSIBLE = 10018;

// The conditions a search is made with; each thread's automation object keeps its own.
enum class UiaCondition {
  everything,   // every element
  live_region,  // polite or assertive live regions
  dialog,       // elements flagged as dialogs
};

// Where the caret is in a text control: the selected text, the line the selection starts
// on (clipped to the control) and the caret's column on it from 1. Either text is nothing
// when reading it failed.
struct Caret {
  std::optional<std::string> selected;
  std::optional<std::string> line;
  int column = 1;
};

// What one acting pattern (select, toggle, expand) did.
struct Acted {
  bool applied = false;    // false: the pattern is absent or its call failed
  std::optional<int> was;  // the pattern's state before the call
  std::optional<int> now;  // and after it settled
  int pattern_id = 0;
  // True when `now` is something and differs from `was`.
  bool changed() const { return now.has_value() && now != was; }
  bool operator==(const Acted&) const = default;
};

class UiaElementArray;

// One element, used and released on the thread that obtained it. Property reads answer
// their default when the element lacks the property; searches and array operations raise
// UiaError when they fail.
class UiaElement {
 public:
  virtual ~UiaElement() = default;

  virtual std::string name() = 0;            // "" when none
  virtual int control_type() = 0;            // 0 when unreadable
  virtual std::string localized_type() = 0;  // "" when none
  virtual std::string accelerator_key() = 0;
  virtual std::string access_key() = 0;
  virtual bool has_focus() = 0;
  virtual bool enabled() = 0;
  virtual std::string automation_id() = 0;
  virtual std::string help_text() = 0;
  virtual bool is_password() = 0;
  // The element's own window; NO_WINDOW for a control drawn inside another window.
  virtual WindowHandle native_handle() = 0;
  virtual bool offscreen() = 0;
  virtual std::optional<ScreenRect> bounding_rect() = 0;
  // For an element delivered with a cache (an event's sender): its process and name.
  virtual int cached_process_id() = 0;
  virtual std::string cached_name() = 0;
  // True only when the element is flagged as a dialog; false also on a Windows too old.
  virtual bool is_dialog() = 0;
  // Nothing for an element without one.
  virtual std::optional<RuntimeId> runtime_id() = 0;

  // The element's descendants (not itself) matching `condition`, in tree order: through
  // the control view, or through the raw view, which also holds non-control elements.
  virtual std::unique_ptr<UiaElementArray> find_all(UiaCondition condition) = 0;
  virtual std::unique_ptr<UiaElementArray> find_all_raw(UiaCondition condition) = 0;
  // Whether the element has a child; false on failure.
  virtual bool has_children() = 0;
  // The parent in the raw view; nullptr at the top of the tree or on failure.
  virtual std::unique_ptr<UiaElement> parent() = 0;

  // Whether the element answers the pattern.
  virtual bool has_pattern(int pattern_id) = 0;
  // Invoke; false without the pattern; a failed call raises.
  virtual bool invoke() = 0;
  // The legacy default action; false without the pattern; a failed call raises.
  virtual bool do_default_action() = 0;
  // Asks the element for its context menu; false when not offered or the call failed.
  virtual bool show_context_menu() = 0;
  // The integer state of an acting pattern, nothing when absent or unreadable:
  // SelectionItem's IsSelected (0, 1), Toggle's ToggleState (0 off, 1 on, 2 indeterminate)
  // and ExpandCollapse's state (0 collapsed, 1 expanded, 2 partly expanded, 3 leaf node).
  virtual std::optional<int> state_of(int pattern_id) = 0;
  // Calls the acting method of SelectionItem (Select), Toggle (Toggle) or ExpandCollapse
  // (Expand); false when the pattern is absent or the call failed.
  virtual bool call_acting(int pattern_id) = 0;
  // The Value pattern's value, nothing without it or when unreadable.
  virtual std::optional<std::string> value() = 0;
  // Puts text in through the Value pattern; false without it or when the call failed.
  virtual bool set_value(const std::string& text) = 0;
  // The RangeValue pattern's value, or nothing.
  virtual std::optional<double> range_value() = 0;
  // The Text pattern's words, at most `limit` characters, or nothing.
  virtual std::optional<std::string> text(int limit) = 0;
  // A table cell's (row header name, column header name), each nothing when missing;
  // nothing at all without the TableItem pattern or when both are missing.
  virtual std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> headers() = 0;
  // The caret of a text control, its texts at most `limit` characters; nothing without a
  // Text pattern or a caret.
  virtual std::optional<Caret> caret(int limit) = 0;
  // Moves keyboard focus to the element; raises on failure.
  virtual void set_focus() = 0;

  // The acting patterns, their state proved by reading it again until it settles: the
  // state is read before the call and then every 0.05 s for up to 3 s until it differs;
  // a control already in the goal state (selected, expanded) answers at once.
  Acted select();
  Acted toggle();
  Acted expand();
  // The line the caret is on, or nothing without a caret.
  std::optional<std::string> caret_line(int limit);
};

using UiaElementPtr = std::unique_ptr<UiaElement>;

// A search's answer: elements in tree order, each taken out as a separate element.
class UiaElementArray {
 public:
  virtual ~UiaElementArray() = default;
  // Raises UiaError when the length cannot be read.
  virtual int length() = 0;
  // A new element for the position; raises UiaError on failure.
  virtual UiaElementPtr element(int index) = 0;
};

// A thread's automation object.
class UiaAutomation {
 public:
  virtual ~UiaAutomation() = default;
  // The window's element; raises UiaError.
  virtual UiaElementPtr element_from_handle(WindowHandle window) = 0;
  // The element on top at a screen point; raises UiaError.
  virtual UiaElementPtr element_from_point(int x, int y) = 0;
  // The element with keyboard focus; raises UiaError.
  virtual UiaElementPtr focused_element() = 0;
};

// The calling thread's automation object, made on the thread's first use and kept for its
// life. Raises UiaError "UI Automation would not start: 0x" and the result code when the
// system's client cannot be made.
UiaAutomation& automation();

}  // namespace vellora::platform
