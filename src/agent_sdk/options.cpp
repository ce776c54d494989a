#include "agent_sdk/options.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "claude_code/claude_locator.h"

namespace vellora::sdk {

namespace {

std::string join(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += sep;
    out += item;
  }
  return out;
}

// A tool or flag name: letters, digits, _ - . ( ) * : / and spaces inside patterns such as
// "Bash(git *)", but never a leading hyphen.
bool valid_tool_name(const std::string& s) {
  if (s.empty() || s.size() > 200 || s.front() == '-') return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 0x20 && c != 0x7f; });
}

}  // namespace

bool valid_permission_mode(const std::string& mode) {
  return std::any_of(std::begin(PERMISSION_MODES), std::end(PERMISSION_MODES),
                     [&](const char* m) { return mode == m; });
}

bool valid_effort(const std::string& level) {
  return std::find(EFFORT_LEVELS.begin(), EFFORT_LEVELS.end(), level) != EFFORT_LEVELS.end();
}

bool valid_model(const std::string& model) {
  if (model.empty() || model.size() > 200) return false;
  if (!std::isalnum(static_cast<unsigned char>(model.front()))) return false;
  return std::all_of(model.begin(), model.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == ':' || c == '/' || c == '@' || c == '[' ||
           c == ']';
  });
}

bool valid_session_id(const std::string& id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

std::optional<std::vector<std::string>> build_command_line(const SessionOptions& o, std::string& error) {
  if (o.cli_path.empty()) {
    error = "Claude Code could not be found on this PC.";
    return std::nullopt;
  }
  if (vellora::is_shim_path(o.cli_path)) {
    error = "The Claude Code path is a wrapper script, not the program itself.";
    return std::nullopt;
  }
  if (o.model && !valid_model(*o.model)) {
    error = "The model name is not valid.";
    return std::nullopt;
  }
  if (o.effort && !valid_effort(*o.effort)) {
    error = "The effort level is not valid.";
    return std::nullopt;
  }
  if (!valid_permission_mode(o.permission_mode)) {
    error = "The permission mode is not valid.";
    return std::nullopt;
  }
  if (o.resume && !valid_session_id(*o.resume)) {
    error = "The conversation to resume has an id that is not valid.";
    return std::nullopt;
  }
  auto check_names = [&](const std::vector<std::string>& names) {
    return std::all_of(names.begin(), names.end(), valid_tool_name);
  };
  if (!check_names(o.allowed_tools) || !check_names(o.disallowed_tools) ||
      (o.builtin_tools && !check_names(*o.builtin_tools)) || !check_names(o.mcp_server_names) ||
      !check_names(o.extra_flags)) {
    error = "A tool or server name is not valid.";
    return std::nullopt;
  }

  std::vector<std::string> argv{o.cli_path,       "--output-format", "stream-json",
                                "--input-format", "stream-json",     "--verbose"};
  if (!o.append_system_prompt.empty()) {
    argv.insert(argv.end(), {"--append-system-prompt", o.append_system_prompt});
  }
  if (o.builtin_tools) argv.insert(argv.end(), {"--tools", join(*o.builtin_tools, ",")});
  if (!o.allowed_tools.empty()) argv.insert(argv.end(), {"--allowedTools", join(o.allowed_tools, ",")});
  if (!o.disallowed_tools.empty()) {
    argv.insert(argv.end(), {"--disallowedTools", join(o.disallowed_tools, ",")});
  }
  if (!o.mcp_server_names.empty()) {
    nlohmann::json servers = nlohmann::json::object();
    for (const auto& name : o.mcp_server_names) servers[name] = {{"type", "sdk"}, {"name", name}};
    argv.insert(argv.end(), {"--mcp-config", nlohmann::json{{"mcpServers", servers}}.dump()});
  }
  if (o.strict_mcp) argv.push_back("--strict-mcp-config");
  if (o.model) argv.insert(argv.end(), {"--model", *o.model});
  if (o.effort) argv.insert(argv.end(), {"--effort", *o.effort});
  argv.insert(argv.end(), {"--permission-mode", o.permission_mode});
  // Joined to its switch so that no value can ever be read as a switch of its own.
  if (o.resume) argv.push_back("--resume=" + *o.resume);
  if (o.include_partial_messages) argv.push_back("--include-partial-messages");
  if (o.setting_sources) argv.insert(argv.end(), {"--setting-sources", join(*o.setting_sources, ",")});
  argv.insert(argv.end(), {"--permission-prompt-tool", "stdio"});
  for (const auto& flag : o.extra_flags) argv.push_back("--" + flag);
  return argv;
}

}  // namespace vellora::sdk
