#include "ui/dialogs/account_info_dialog.h"

#include "window_logic/dialogs/account_info_dialog.h"

namespace vellora::ui {
namespace {

std::string dialog_text(const nlohmann::json& data) {
  auto [summary, detail] = format_account(data);
  return summary + "\n\n" + detail;
}

}  // namespace

AccountInfoDialog::AccountInfoDialog(wxWindow* parent, const nlohmann::json& data)
    : TextDialog(parent, "Account info", "Claude account", "&Details:", dialog_text(data), "Account info details",
                 wxSize(520, 340), close_only(), false) {}

}  // namespace vellora::ui
