#include "ui/dialogs/copy_code_dialog.h"

#include "ui/wx_text.h"

#include "ui/dialog_parts.h"

namespace vellora::ui {

CopyCodeDialog::CopyCodeDialog(wxWindow* parent, std::vector<copy_code::CodeItem> items, bool here)
    : ThemedDialog(parent, wxID_ANY, "Copy code", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      items_(std::move(items)) {
  const DialogColumn where = make_column(this);
  add_label(where, here ? "Code in this message:" : "Code in the latest reply:", wxALL);
  add_label(where, "Code &items:");
  std::vector<std::string> rows;
  for (const auto& item : items_) rows.push_back(copy_code::describe(item));
  list = add_list(where, "Code items", rows);
  add_label(where, "&Preview:");
  preview = new wxTextCtrl(where.panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL | wxTE_RICH2);
  preview->SetName("Preview");
  where.column->Add(preview, 1, wxEXPAND | wxALL, 10);
  const auto buttons = add_buttons(where, {{wxID_OK, "C&opy"}, {wxID_CANCEL, "&Cancel"}});
  finish_layout(this, where, wxSize(620, 520));

  list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { show_preview(); });
  list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { copy(); });
  buttons.front()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { copy(); });
  show_preview();
}

void CopyCodeDialog::show_preview() {
  const int row = list->GetSelection();
  const bool chosen = row != wxNOT_FOUND && static_cast<std::size_t>(row) < items_.size();
  preview->ChangeValue(chosen ? wx(items_[static_cast<std::size_t>(row)].text) : wxString());
  preview->SetInsertionPoint(0);
}

void CopyCodeDialog::copy() {
  const int row = list->GetSelection();
  selected_text.clear();
  if (row != wxNOT_FOUND && static_cast<std::size_t>(row) < items_.size()) {
    selected_text = items_[static_cast<std::size_t>(row)].text;
  }
  EndModal(wxID_OK);
}

std::optional<std::string> choose_code(wxWindow* parent, const std::vector<copy_code::CodeItem>& items, bool here) {
  CopyCodeDialog dialog(parent, items, here);
  if (dialog.ShowModal() != wxID_OK || dialog.selected_text.empty()) return std::nullopt;
  return dialog.selected_text;
}

}  // namespace vellora::ui
