// What the approval dialog says about a tool request: its caption and buttons, the
// one-line summary a screen reader announces first, and the full detail below it. Built
// so that nothing approved is hidden: hidden and direction-changing characters are shown
// by name, a multi-line command says how many lines it has, and every input field the
// summary and detail do not already show is listed.
#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellora {

struct ApprovalText {
  std::string caption;       // the dialog's title
  std::string heading;       // the line above the text box
  std::string label;         // the text box's label, with its access key
  std::string control_name;  // the text box's accessible name
  std::string approve_label;
  std::string deny_label;
  std::string summary;  // the first line of the text
  std::string detail;

  // The text box's content: the summary, a blank line, the detail.
  std::string text() const { return summary + "\n\n" + detail; }
};

// Describes a request for a tool, given its input as Claude Code sent it (keys in the
// order received; null counts as an empty object) and, for ExitPlanMode, the plan text
// gathered from the turn's replies.
ApprovalText describe_approval(std::string_view tool_name, const nlohmann::ordered_json& input,
                               std::string_view plan_text = {});

// The JSON form shown in details: two-space indents, keys in their order, every character
// outside ASCII as a \u escape.
std::string json_for_reading(const nlohmann::ordered_json& value);

// The text with every control, invisible and direction-changing character written as
// "[U+XXXX]" (line breaks and tabs are kept when keep_layout is true, else shown too),
// and bytes that are not UTF-8 as "[0xNN]".
std::string reveal_hidden(std::string_view text, bool keep_layout);

}  // namespace vellora
