#include "window_logic/dialogs/approval_dialog.h"

#include <cstdint>
#include <cstdio>
#include <set>

#include "text/text_trim.h"
#include "text/text_units.h"
#include "text/unified_diff.h"

namespace vellora {
namespace {

using Json = nlohmann::ordered_json;

std::string field(const Json& input, const char* key) {
  auto it = input.find(key);
  if (it == input.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump(-1, ' ', true, Json::error_handler_t::replace);
}

// Controls, line and paragraph separators, every format character (the direction marks,
// the soft hyphen, the tags that can spell out words no one sees) and the whole tag block.
bool is_hidden(std::uint32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0x2065 ||
         (cp >= 0xE0000 && cp <= 0xE007F) || chat::is_format(cp);
}

std::string code_name(std::uint32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "[U+%04X]", static_cast<unsigned>(cp));
  return buf;
}

// Claude Code's shell tool: "Bash", or "PowerShell" on Windows, with the same fields.
bool is_shell(std::string_view tool) { return tool == "Bash" || tool == "PowerShell"; }

// The fields the summary and detail of this tool already show.
std::set<std::string> shown_fields(std::string_view tool) {
  if (tool == "ExitPlanMode") return {"plan"};
  if (is_shell(tool)) return {"command", "description"};
  if (tool == "Write") return {"file_path", "content"};
  if (tool == "Edit") return {"file_path", "old_string", "new_string"};
  return {};
}

std::string plural(std::size_t n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

}  // namespace

std::string reveal_hidden(std::string_view text, bool keep_layout) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    std::uint32_t cp = 0;
    bool valid = len != 0 && i + len <= text.size();
    if (valid) {
      cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (std::size_t k = 1; k < len && valid; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) valid = false;
        cp = (cp << 6) | (cc & 0x3F);
      }
      // Overlong forms, surrogates and values past the last code point are not UTF-8.
      if (valid && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
                    (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))) {
        valid = false;
      }
    }
    if (!valid) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "[0x%02X]", static_cast<unsigned>(c));
      out += buf;
      ++i;
      continue;
    }
    if (keep_layout && (cp == '\n' || cp == '\t')) {
      out.push_back(static_cast<char>(cp));
    } else if (keep_layout && cp == '\r') {
      // A CR LF pair is one line break; a lone CR is shown.
      if (i + 1 < text.size() && text[i + 1] == '\n') {
      } else {
        out += code_name(cp);
      }
    } else if (is_hidden(cp)) {
      out += code_name(cp);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string json_for_reading(const Json& value) { return value.dump(2, ' ', true, Json::error_handler_t::replace); }

ApprovalText describe_approval(std::string_view tool_name, const Json& raw_input, std::string_view plan_text) {
  const Json input = raw_input.is_object() ? raw_input : Json::object();
  const std::string tool(tool_name);
  ApprovalText t;
  const bool plan = tool == "ExitPlanMode";
  t.caption = plan ? "Plan ready for approval" : "Approval required";
  t.heading = plan ? "Claude has a plan ready for your approval."
                   : "Claude wants to use the " + reveal_hidden(tool, false) + " tool.";
  // "&Deny" keeps its letter; the label takes another, since Alt+D would reach the button.
  t.label = plan ? "&Plan:" : "De&tails:";
  t.control_name = plan ? "Claude's plan" : "Details of what Claude wants to do";
  t.approve_label = plan ? "&Approve and start" : "&Approve";
  t.deny_label = plan ? "&Keep planning" : "&Deny";

  std::string summary, detail;
  if (plan) {
    summary =
        "Claude has finished planning and is ready to start. Read the plan below, then "
        "Approve and start to let it proceed, or Keep planning to send it back.";
    std::string text = trim_white_space(field(input, "plan"));
    if (text.empty()) text = trim_white_space(plan_text);
    detail = text.empty() ? "(No plan text was captured. Approve to let Claude start, or Deny "
                            "to keep planning.)"
                          : text;
  } else if (is_shell(tool)) {
    const std::string command = field(input, "command");
    const auto lines = split_lines(command);
    summary = "Run command: " + (lines.empty() ? std::string() : lines.front());
    if (lines.size() > 1) summary += " (" + plural(lines.size(), "line") + ", all shown below)";
    detail = command;
    const std::string desc = field(input, "description");
    if (!desc.empty()) detail += "\n\nPurpose: " + desc;
  } else if (tool == "Write") {
    const std::string path = field(input, "file_path");
    summary = "Write file: " + path;
    detail = "File: " + path + "\n\nNew contents:\n" + field(input, "content");
  } else if (tool == "Edit") {
    const std::string path = field(input, "file_path");
    summary = "Edit file: " + path;
    std::string diff = unified_diff(split_lines(field(input, "old_string")), split_lines(field(input, "new_string")),
                                    "before", "after");
    if (diff.empty()) diff = "(no textual difference)";
    detail = "File: " + path + "\n\n" + diff;
  } else if (tool == "Read" || tool == "Glob" || tool == "Grep") {
    std::string target;
    for (const char* key : {"file_path", "path", "pattern"}) {
      target = field(input, key);
      if (!target.empty()) break;
    }
    summary = tool + ": " + target;
    detail = json_for_reading(input);
  } else {
    summary = "Use tool: " + tool;
    detail = json_for_reading(input);
  }

  // Fields the detail does not show still reach the tool: list them all.
  const auto shown = shown_fields(tool);
  if (!shown.empty()) {
    Json rest = Json::object();
    for (const auto& [key, value] : input.items()) {
      if (!shown.count(key)) rest[key] = value;
    }
    if (!rest.empty()) detail += "\n\nOther fields:\n" + json_for_reading(rest);
  }

  t.summary = reveal_hidden(summary, false);
  t.detail = reveal_hidden(detail, true);
  return t;
}

}  // namespace vellora
