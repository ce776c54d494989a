// ApprovalDialog: the modal that asks whether Claude may use a tool. Its text opens with a
// one-line summary of the request; the rest is the whole request. Only OK approves.
#pragma once

#include <nlohmann/json.hpp>

#include "ui/dialogs/text_dialog.h"
#include "window_logic/dialogs/approval_dialog.h"

namespace vellora::ui {

class ApprovalDialog : public TextDialog {
 public:
  ApprovalDialog(wxWindow* parent, const std::string& tool_name, const nlohmann::ordered_json& tool_input,
                 const std::string& plan_text = {});
  ApprovalDialog(wxWindow* parent, const ApprovalText& request);
};

}  // namespace vellora::ui
