#include "ui/dialog_parts.h"

#include "ui/wx_text.h"

namespace vellora::ui {

DialogColumn make_column(wxDialog* dialog) {
  DialogColumn where;
  where.panel = new wxPanel(dialog);
  where.column = new wxBoxSizer(wxVERTICAL);
  return where;
}

wxStaticText* add_label(const DialogColumn& where, const std::string& text, int sides) {
  auto* label = new wxStaticText(where.panel, wxID_ANY, wx(text));
  where.column->Add(label, 0, sides, 10);
  return label;
}

wxListBox* add_list(const DialogColumn& where, const std::string& name, const std::vector<std::string>& rows,
                    int proportion) {
  wxArrayString items;
  for (const auto& row : rows) items.Add(wx(row));
  auto* list = new wxListBox(where.panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, items, wxLB_SINGLE);
  list->SetName(wx(name));
  if (!rows.empty()) list->SetSelection(0);
  where.column->Add(list, proportion, wxEXPAND | wxALL, 10);
  return list;
}

std::vector<wxButton*> add_buttons(const DialogColumn& where, const std::vector<ButtonSpec>& specs) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer(1);
  std::vector<wxButton*> buttons;
  for (const auto& [id, caption] : specs) {
    auto* button = new wxButton(where.panel, id, wx(caption));
    row->Add(button, 0, wxALL, 5);
    buttons.push_back(button);
  }
  if (!buttons.empty()) buttons.front()->SetDefault();
  where.column->Add(row, 0, wxEXPAND);
  return buttons;
}

void finish_layout(wxDialog* dialog, const DialogColumn& where, wxSize size) {
  where.panel->SetSizer(where.column);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(where.panel, 1, wxEXPAND);
  dialog->SetSizer(outer);
  dialog->SetSize(dialog->FromDIP(size));
  dialog->CentreOnParent();
}

std::vector<std::string> list_rows(const wxListBox* list) {
  std::vector<std::string> rows;
  for (unsigned i = 0; i < list->GetCount(); ++i) rows.push_back(list->GetString(i).utf8_string());
  return rows;
}

}  // namespace vellora::ui
