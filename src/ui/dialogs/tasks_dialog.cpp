#include "ui/dialogs/tasks_dialog.h"

#include "ui/wx_text.h"

#include "ui/dialog_parts.h"

namespace vellora::ui {

TasksDialog::TasksDialog(wxWindow* parent, const task_board::TaskBoard& board, Action on_output, Action on_stop)
    : ThemedDialog(parent, wxID_ANY, "Background tasks", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      board_(board), on_output_(std::move(on_output)), on_stop_(std::move(on_stop)) {
  const DialogColumn where = make_column(this);
  add_label(where, "&Tasks:", wxLEFT | wxRIGHT | wxTOP);
  list = add_list(where, "Tasks", {});
  const auto buttons =
      add_buttons(where, {{wxID_ANY, "View &output"}, {wxID_ANY, "&Stop task"}, {wxID_CANCEL, "&Close"}});
  view_output = buttons[0];
  stop_task = buttons[1];
  close = buttons[2];
  finish_layout(this, where, wxSize(620, 420));

  list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { line_up_buttons(); });
  view_output->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { act(on_output_, true, false); });
  stop_task->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { act(on_stop_, false, true); });
  // The first drawing selects the first row. Nothing takes the focus: the list is the
  // first tab stop, and a second focus would have the selected row read twice.
  refresh();
}

std::optional<task_board::Task> TasksDialog::selected() const {
  const int row = list->GetSelection();
  if (row == wxNOT_FOUND || static_cast<std::size_t>(row) >= shown_.size()) return std::nullopt;
  return board_.get(shown_[static_cast<std::size_t>(row)].id);
}

void TasksDialog::refresh() {
  std::optional<std::string> before;
  if (const int row = list->GetSelection(); row != wxNOT_FOUND && static_cast<std::size_t>(row) < shown_.size()) {
    before = shown_[static_cast<std::size_t>(row)].id;
  }
  auto rows = task_rows::rows_of(board_);
  const task_rows::Refresh plan = task_rows::plan_refresh(shown_, rows, before);
  if (plan.rebuild) {
    wxArrayString texts;
    for (const auto& row : rows) texts.Add(wx(row.text));
    list->Set(texts);
    if (plan.select) list->SetSelection(static_cast<int>(*plan.select));
  } else {
    for (std::size_t i : plan.rewrite) list->SetString(static_cast<unsigned>(i), wx(rows[i].text));
  }
  shown_ = std::move(rows);
  line_up_buttons();
}

void TasksDialog::line_up_buttons() {
  const task_rows::Actions allowed = task_rows::actions_for(selected());
  wxWindow* focus = wxWindow::FindFocus();
  view_output->Enable(allowed.view_output);
  stop_task->Enable(allowed.stop);
  const bool lost = (focus == view_output && !allowed.view_output) || (focus == stop_task && !allowed.stop);
  if (lost) list->SetFocus();
}

void TasksDialog::act(const Action& action, bool needs_output, bool needs_running) {
  const auto task = selected();
  const task_rows::Actions allowed = task_rows::actions_for(task);
  if (!task || (needs_output && !allowed.view_output) || (needs_running && !allowed.stop)) return;
  if (action) action(task->id);
}

}  // namespace vellora::ui
