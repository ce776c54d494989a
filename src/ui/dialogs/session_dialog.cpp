#include "ui/dialogs/session_dialog.h"

#include "conversation/saved_sessions.h"
#include "ui/dialog_parts.h"

namespace vellora::ui {

SessionDialog::SessionDialog(wxWindow* parent, std::vector<sdk::SessionInfo> sessions)
    : ThemedDialog(parent, wxID_ANY, "Resume a conversation", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      sessions_(std::move(sessions)) {
  const DialogColumn where = make_column(this);
  add_label(where, "&Choose a conversation to resume (newest first):", wxALL);
  std::vector<std::string> rows;
  for (const auto& session : sessions_) rows.push_back(format_session_label(session));
  list = add_list(where, "Previous conversations", rows);
  add_buttons(where, {{wxID_OK, "&Resume"}, {wxID_CANCEL, "&Cancel"}});
  finish_layout(this, where, wxSize(680, 460));
  // Nothing takes the focus: the list is the first tab stop.
  list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });
}

std::optional<sdk::SessionInfo> SessionDialog::get_selected() const {
  const int row = list->GetSelection();
  if (row == wxNOT_FOUND || static_cast<std::size_t>(row) >= sessions_.size()) return std::nullopt;
  return sessions_[static_cast<std::size_t>(row)];
}

std::optional<sdk::SessionInfo> choose_session(wxWindow* parent, const std::vector<sdk::SessionInfo>& sessions) {
  SessionDialog dialog(parent, sessions);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_selected();
}

}  // namespace vellora::ui
