// Resume a conversation: the folder's previous conversations as a plain list, newest
// first, one line each with its date, time and title.
#pragma once

#include <optional>
#include <vector>

#include <wx/listbox.h>

#include "agent_sdk/sessions.h"
#include "ui/dark_mode.h"

namespace vellora::ui {

class SessionDialog : public ThemedDialog {
 public:
  SessionDialog(wxWindow* parent, std::vector<sdk::SessionInfo> sessions);

  // The session at the selected line, or nothing when no line is selected.
  std::optional<sdk::SessionInfo> get_selected() const;

  wxListBox* list = nullptr;

 private:
  std::vector<sdk::SessionInfo> sessions_;
};

// Opens the dialog over `parent` and answers the session to resume, or nothing after
// Cancel or with no line selected.
std::optional<sdk::SessionInfo> choose_session(wxWindow* parent, const std::vector<sdk::SessionInfo>& sessions);

}  // namespace vellora::ui
