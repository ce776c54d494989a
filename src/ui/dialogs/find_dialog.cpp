#include "ui/dialogs/find_dialog.h"

#include "ui/wx_text.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace vellora::ui {

FindDialog::FindDialog(wxWindow* parent, const std::string& last, std::function<void(const std::string&)> on_find)
    : ThemedDialog(parent, wxID_ANY, "Find", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      on_find_(std::move(on_find)) {
  auto* panel = new wxPanel(this);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* label = new wxStaticText(panel, wxID_ANY, "Find in the conversation:");
  column->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  entry_ = new wxTextCtrl(panel, wxID_ANY, wx(last), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  entry_->SetMinSize(wxSize(FromDIP(360), -1));
  column->Add(entry_, 0, wxEXPAND | wxALL, 10);

  auto* buttons = new wxStdDialogButtonSizer();
  auto* find = new wxButton(panel, wxID_OK, "&Find");
  find->SetDefault();
  buttons->AddButton(find);
  buttons->AddButton(new wxButton(panel, wxID_CANCEL));
  buttons->Realize();
  column->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  panel->SetSizer(column);

  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND);
  SetSizerAndFit(outer);
  SetEscapeId(wxID_CANCEL);

  find->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_find_button(); });
  entry_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_find_button(); });
  // The last search opens selected: typing replaces it, Enter searches for it again.
  CallAfter([this] { entry_->SelectAll(); });
}

void FindDialog::on_find_button() {
  std::string text = entry_->GetValue().utf8_string();
  if (!text.empty() && on_find_) on_find_(text);
  EndModal(wxID_OK);
}

}  // namespace vellora::ui
