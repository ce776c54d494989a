// Driving a list box from a test as the keyboard and mouse would: selecting a row (or none)
// and double-clicking one.
#pragma once

#include <wx/listbox.h>

namespace vellora::test {

// Selects `row` (wxNOT_FOUND: none) and tells the list's handlers with an event of `type`.
inline void list_event(wxListBox* list, int row, wxEventType type) {
  list->SetSelection(row);
  wxCommandEvent event(type, list->GetId());
  event.SetEventObject(list);
  event.SetInt(row);
  list->GetEventHandler()->ProcessEvent(event);
}

// Selects `row`, as moving there would.
inline void select_row(wxListBox* list, int row) { list_event(list, row, wxEVT_LISTBOX); }

// Double-clicks `row`.
inline void double_click_row(wxListBox* list, int row) { list_event(list, row, wxEVT_LISTBOX_DCLICK); }

}  // namespace vellora::test
