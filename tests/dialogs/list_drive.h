// Driving a list box from a test as the keyboard and mouse would: selecting a row (or none)
// and double-clicking one.
#pragma once

#include <wx/listbox.h>

namespace vellora::test {

// Selects `row` (wxNOT_FOUND: none) and tells the list's handlers, as moving there would.
inline void select_row(wxListBox* list, int row) {
  list->SetSelection(row);
  wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
  event.SetEventObject(list);
  event.SetInt(row);
  list->GetEventHandler()->ProcessEvent(event);
}

// Double-clicks `row`.
inline void double_click_row(wxListBox* list, int row) {
  list->SetSelection(row);
  wxCommandEvent event(wxEVT_LISTBOX_DCLICK, list->GetId());
  event.SetEventObject(list);
  event.SetInt(row);
  list->GetEventHandler()->ProcessEvent(event);
}

}  // namespace vellora::test
