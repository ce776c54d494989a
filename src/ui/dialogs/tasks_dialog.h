// Background tasks: every command, monitor and subagent the conversation has had in the
// background and how each stands now, with reading a task's output and stopping it. The
// window keeps the open dialog and refreshes it after each task message, so rows change
// while it is open.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>

#include "conversation/task_board.h"
#include "ui/dark_mode.h"
#include "window_logic/dialogs/tasks_dialog.h"

namespace vellora::ui {

class TasksDialog : public ThemedDialog {
 public:
  // An action on a task, given its id; the window's handler asks the engine and answers
  // later (an output opens over this dialog, a stop shows up as the task's ending).
  using Action = std::function<void(const std::string& task_id)>;

  // `board` must outlive the dialog. Shown modally, the dialog always ends with Cancel.
  TasksDialog(wxWindow* parent, const task_board::TaskBoard& board, Action on_output, Action on_stop);

  // The task of the selected row, looked up on the board, or nothing.
  std::optional<task_board::Task> selected() const;

  // Redraws the rows from the board.
  void refresh();

  wxListBox* list = nullptr;
  wxButton* view_output = nullptr;
  wxButton* stop_task = nullptr;
  wxButton* close = nullptr;

 private:
  void line_up_buttons();
  void act(const Action& action, bool needs_output, bool needs_running);

  const task_board::TaskBoard& board_;
  Action on_output_;
  Action on_stop_;
  std::vector<task_rows::Row> shown_;
};

}  // namespace vellora::ui
