// The layout the conversation's dialogs share: one panel holding a column of controls with
// 10-pixel margins, lists named for screen readers, and a right-aligned row of buttons.
#pragma once

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/dialogs/text_dialog.h"

namespace vellora::ui {

// A dialog's one panel and its column.
struct DialogColumn {
  wxPanel* panel = nullptr;
  wxBoxSizer* column = nullptr;
};

// Makes the panel filling `dialog` and its vertical column.
DialogColumn make_column(wxDialog* dialog);

// Adds a label; `sides` are the wx border flags taking 10 pixels.
wxStaticText* add_label(const DialogColumn& where, const std::string& text, int sides = wxLEFT | wxRIGHT);

// Adds a single-selection list box named `name` holding `rows`, the first row selected when
// there is any, taking `proportion` of the spare height, 10 pixels from every edge.
wxListBox* add_list(const DialogColumn& where, const std::string& name, const std::vector<std::string>& rows,
                    int proportion = 1);

// Adds the row of buttons at the bottom right, 5 pixels around each; the first is the
// default button.
std::vector<wxButton*> add_buttons(const DialogColumn& where, const std::vector<ButtonSpec>& specs);

// Gives `dialog` its first size, in device-independent pixels, and centres it on its parent.
void finish_layout(wxDialog* dialog, const DialogColumn& where, wxSize size);

// The text of every row of a list box, for callers and tests that read what it shows.
std::vector<std::string> list_rows(const wxListBox* list);

}  // namespace vellora::ui
