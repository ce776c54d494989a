// TextDialog: the modal for anything too long for a message box. Its text stands in a
// read-only multi-line box, the dialog's first tab stop, so a screen reader reads it as
// the dialog opens and the user can arrow through it line by line.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/dark_mode.h"

namespace vellora::ui {

// A button: its identifier and its label (with its access key).
using ButtonSpec = std::pair<int, std::string>;

// The default buttons: one "&Close" with the OK identifier.
const std::vector<ButtonSpec>& close_only();

class TextDialog : public ThemedDialog {
 public:
  // `size` is in device-independent pixels. With `wrap` false long lines stay unwrapped
  // and the box scrolls sideways. The first button is the default one; with one button,
  // Escape is that button, otherwise Escape is the Cancel identifier.
  TextDialog(wxWindow* parent, const std::string& title, const std::string& heading, const std::string& label,
             const std::string& text, const std::string& name, wxSize size,
             const std::vector<ButtonSpec>& buttons = close_only(), bool wrap = true);

  // The pieces, open to subclasses that replace the text view.
  wxPanel* panel = nullptr;
  wxBoxSizer* sizer = nullptr;
  wxStaticText* heading = nullptr;
  wxStaticText* label = nullptr;
  wxTextCtrl* text = nullptr;
  wxBoxSizer* button_row = nullptr;
  std::vector<wxButton*> buttons;
};

}  // namespace vellora::ui
