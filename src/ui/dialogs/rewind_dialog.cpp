#include "ui/dialogs/rewind_dialog.h"

#include "ui/wx_text.h"

#include "conversation/rewind_points.h"
#include "ui/dialog_parts.h"

namespace vellora::ui {

RewindDialog::RewindDialog(wxWindow* parent, std::vector<RewindChoice> points)
    : ThemedDialog(parent, wxID_ANY, wx("Undo Claude's file changes"), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      points_(std::move(points)) {
  const DialogColumn where = make_column(this);
  add_label(where, "Put files back as they were before your &message:", wxLEFT | wxRIGHT | wxTOP);
  std::vector<std::string> rows;
  for (const auto& point : points_) rows.push_back(rewind_points::row(point.second));
  list = add_list(where, "Your messages, newest first", rows);
  const auto buttons = add_buttons(where, {{wxID_OK, "C&ontinue"}, {wxID_CANCEL, "&Cancel"}});
  finish_layout(this, where, wxSize(620, 420));
  // Nothing takes the focus: the list is the first tab stop.
  buttons.front()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { choose(); });
  list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { choose(); });
}

void RewindDialog::choose() {
  const int row = list->GetSelection();
  if (row == wxNOT_FOUND || static_cast<std::size_t>(row) >= points_.size()) return;
  chosen = points_[static_cast<std::size_t>(row)];
  EndModal(wxID_OK);
}

std::optional<RewindChoice> choose_rewind_point(wxWindow* parent, const std::vector<RewindChoice>& points) {
  RewindDialog dialog(parent, points);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.chosen;
}

}  // namespace vellora::ui
