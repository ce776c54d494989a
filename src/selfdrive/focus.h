// One reading of the focused control, as the channels hand it on, and how two readings
// compare: what a key changed, whether the reading is of a numbered control. The reading
// itself is made by selfdrive/readings.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vellora::selfdrive {

// Which control a reading is of: its runtime id, or, when it has none, its control type
// and name.
struct ControlIdentity {
  std::vector<int> runtime_id;
  int control_type = 0;
  std::string name;
  bool operator==(const ControlIdentity&) const = default;
};

// A (role, name) or (row header, column header) pair of words.
using WordPair = std::pair<std::string, std::string>;

struct Focus {
  ControlIdentity identity;
  std::string name;                       // "" when unnamed
  std::string role;                       // the role word of its type
  std::optional<std::string> value;       // one line, cut; nothing when not readable
  std::optional<bool> expanded;           // nothing for a leaf or no expand pattern
  int length = 0;                         // characters of the whole value
  std::optional<int> toggled;             // 0, 1 or 2
  std::optional<bool> selected;           // for a selection item
  std::optional<double> level;            // a range value
  std::optional<std::string> caret_line;  // the caret's line, cut
  std::optional<std::string> selection;   // the selected text, cut
  std::optional<int> column;              // the caret's column from 1
  std::optional<std::string> place;       // where the caret is, in words
  std::optional<WordPair> container;      // (role, name) of the list, tree or menu around an item
  std::optional<WordPair> headers;        // a data item's (row header, column header)
  // Only when asked for: (runtime id, name) of the nearest dialog, empty when none.
  std::optional<std::pair<std::vector<int>, std::string>> dialog;

  // Everything a key can change on the control, for comparing two readings of it.
  using State = std::tuple<std::string, std::optional<std::string>, int, std::optional<bool>, std::optional<int>,
                           std::optional<bool>, std::optional<double>, std::optional<std::string>,
                           std::optional<std::string>, std::optional<int>>;
  State state() const;
  // Whether `other` is a reading of the same control.
  bool same_control(const std::optional<Focus>& other) const;
  // Whether this is the control a reading numbered as (control type, name).
  bool is_on(const std::pair<int, std::string>& signature) const;
  // "{role} '{name}'", or the role alone when unnamed.
  std::string label() const;
  // The reading in words: the label, then (with `with_container`) the list or group it
  // is in, its cell headers, value, states, level, selection and caret line.
  std::string describe(bool with_container = false) const;
  // Whether the lower-case `words` begin a word of the name or of the container's name.
  bool is_called(std::string_view words) const;
  // What changed on this control since `before`, as phrases that follow its label; empty
  // when nothing this reading can see changed.
  std::vector<std::string> changes_from(const Focus& before) const;
};

// Where the caret is in words, from its raw line, its column from 1, and whether the line
// is all of the control's text: "at the start of its text", "before 'world'", ...
std::string caret_place(std::string_view line, int column, bool whole);

}  // namespace vellora::selfdrive
