// The Background tasks list as rows drawn from the task board: how a refresh changes rows
// already shown (only the texts that changed, so the focused row is not read again), which
// row stays selected, and which actions the selected task allows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "conversation/task_board.h"

namespace vellora::task_rows {

// One row: the task's id and its spoken description.
struct Row {
  std::string id;
  std::string text;
  bool operator==(const Row&) const = default;
};

// The board's background tasks in its order (running first, then newest first), described.
std::vector<Row> rows_of(const task_board::TaskBoard& board);

// How to bring the shown rows to the new ones.
struct Refresh {
  bool rebuild = false;               // replace every row (the ids or their order changed)
  std::vector<std::size_t> rewrite;   // without a rebuild: the rows whose text changed
  std::optional<std::size_t> select;  // after a rebuild: the row to select, if any
};

// The plan for going from `shown` to `rows`, `selected` being the id of the selected row.
// After a rebuild the task selected before keeps the selection wherever it now sits, or
// else the first row takes it.
Refresh plan_refresh(const std::vector<Row>& shown, const std::vector<Row>& rows,
                     const std::optional<std::string>& selected);

// What the selected task allows: reading its output (it has output, not a subagent) and
// stopping it (still running). Nothing selected allows neither.
struct Actions {
  bool view_output = false;
  bool stop = false;
  bool operator==(const Actions&) const = default;
};
Actions actions_for(const std::optional<task_board::Task>& task);

}  // namespace vellora::task_rows
