// AccountInfoDialog: which Claude account Claude Code is signed in with on this machine, as
// a summary the screen reader says first and a labelled list, in a read-only modal.
#pragma once

#include <nlohmann/json.hpp>

#include "ui/dialogs/text_dialog.h"

namespace vellora::ui {

class AccountInfoDialog : public TextDialog {
 public:
  // `data` is Claude Code's account status record, or one holding only `error`.
  AccountInfoDialog(wxWindow* parent, const nlohmann::json& data);
};

}  // namespace vellora::ui
