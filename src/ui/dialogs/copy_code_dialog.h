// The picker of Copy code: names every code item of a reply before anything is copied,
// with a read-only preview of the selected one that can be read line by line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "ui/dark_mode.h"
#include "window_logic/dialogs/copy_code_dialog.h"

namespace vellora::ui {

class CopyCodeDialog : public ThemedDialog {
 public:
  // `here`: the items come from the message at the caret (else from the latest reply).
  CopyCodeDialog(wxWindow* parent, std::vector<copy_code::CodeItem> items, bool here = false);

  // After OK, the chosen item's text; empty when no row was selected.
  std::string selected_text;

  wxListBox* list = nullptr;
  wxTextCtrl* preview = nullptr;

 private:
  void show_preview();
  void copy();

  std::vector<copy_code::CodeItem> items_;
};

// Opens the picker over `parent` and answers the text to copy, or nothing when the user
// cancelled or chose no row.
std::optional<std::string> choose_code(wxWindow* parent, const std::vector<copy_code::CodeItem>& items, bool here);

}  // namespace vellora::ui
