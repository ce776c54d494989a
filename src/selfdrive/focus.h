// One reading of the focused control, as the channels hand it on. The record only: the
// reading itself and its comparisons come with the UI Automation client.
#pragma once

#include <optional>
#include <string>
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
};

}  // namespace vellora::selfdrive
