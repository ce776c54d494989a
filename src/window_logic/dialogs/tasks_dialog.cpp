#include "window_logic/dialogs/tasks_dialog.h"

namespace vellora::task_rows {

std::vector<Row> rows_of(const task_board::TaskBoard& board) {
  std::vector<Row> rows;
  for (const auto& task : board.background()) rows.push_back({task.id, board.describe(task)});
  return rows;
}

Refresh plan_refresh(const std::vector<Row>& shown, const std::vector<Row>& rows,
                     const std::optional<std::string>& selected) {
  Refresh plan;
  bool same_ids = shown.size() == rows.size();
  for (std::size_t i = 0; same_ids && i < rows.size(); ++i) same_ids = shown[i].id == rows[i].id;
  if (same_ids) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (shown[i].text != rows[i].text) plan.rewrite.push_back(i);
    return plan;
  }
  plan.rebuild = true;
  if (selected) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].id == *selected) plan.select = i;
  }
  if (!plan.select && !rows.empty()) plan.select = 0;
  return plan;
}

Actions actions_for(const std::optional<task_board::Task>& task) {
  if (!task) return {};
  return {task->has_output(), task->running()};
}

}  // namespace vellora::task_rows
