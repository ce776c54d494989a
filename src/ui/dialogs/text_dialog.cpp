#include "ui/dialogs/text_dialog.h"

#include "ui/wx_text.h"

namespace vellora::ui {

const std::vector<ButtonSpec>& close_only() {
  static const std::vector<ButtonSpec> buttons = {{wxID_OK, "&Close"}};
  return buttons;
}

TextDialog::TextDialog(wxWindow* parent, const std::string& title, const std::string& heading_text,
                       const std::string& label_text, const std::string& body, const std::string& name, wxSize size,
                       const std::vector<ButtonSpec>& button_specs, bool wrap)
    : ThemedDialog(parent, wxID_ANY, wx(title), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  panel = new wxPanel(this);
  sizer = new wxBoxSizer(wxVERTICAL);
  heading = new wxStaticText(panel, wxID_ANY, wx(heading_text));
  sizer->Add(heading, 0, wxALL, 10);
  label = new wxStaticText(panel, wxID_ANY, wx(label_text));
  sizer->Add(label, 0, wxLEFT | wxRIGHT, 10);
  long style = wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2;
  if (!wrap) style |= wxTE_DONTWRAP | wxHSCROLL;
  text = new wxTextCtrl(panel, wxID_ANY, wx(body), wxDefaultPosition, wxDefaultSize, style);
  text->SetName(wx(name));
  sizer->Add(text, 1, wxEXPAND | wxALL, 10);
  button_row = new wxBoxSizer(wxHORIZONTAL);
  button_row->AddStretchSpacer(1);
  for (const auto& [id, caption] : button_specs) {
    auto* button = new wxButton(panel, id, wx(caption));
    button_row->Add(button, 0, wxALL, 5);
    buttons.push_back(button);
    // Standard OK and Cancel end the dialog by themselves; any other identifier is
    // answered here.
    if (id != wxID_OK && id != wxID_CANCEL) {
      button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); });
    }
  }
  sizer->Add(button_row, 0, wxEXPAND);
  panel->SetSizer(sizer);
  if (!buttons.empty()) buttons.front()->SetDefault();
  if (buttons.size() == 1) {
    SetEscapeId(button_specs.front().first);
    SetAffirmativeId(button_specs.front().first);
  }
  SetSize(FromDIP(size));
  CentreOnParent();
  // Nothing here takes the focus: Windows gives it to the text box, the first tab stop,
  // as the dialog activates, and that one focus event is what the reader reads.
  text->SetInsertionPoint(0);
}

}  // namespace vellora::ui
