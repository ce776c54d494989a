#include "ui/dialogs/approval_dialog.h"

namespace vellora::ui {

ApprovalDialog::ApprovalDialog(wxWindow* parent, const std::string& tool_name, const nlohmann::ordered_json& tool_input,
                               const std::string& plan_text)
    : ApprovalDialog(parent, describe_approval(tool_name, tool_input, plan_text)) {}

ApprovalDialog::ApprovalDialog(wxWindow* parent, const ApprovalText& r)
    : TextDialog(parent, r.caption, r.heading, r.label, r.text(), r.control_name, wxSize(640, 440),
                 {{wxID_OK, r.approve_label}, {wxID_CANCEL, r.deny_label}}, false) {}

}  // namespace vellora::ui
