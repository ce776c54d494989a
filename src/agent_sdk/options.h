// The options of one Claude Code session and the command line they become. Every outside
// value that reaches the command line is checked here first.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::sdk {

// The permission modes Claude Code knows.
inline constexpr const char* PERMISSION_MODES[] = {"default", "acceptEdits",       "plan",
                                                   "auto",    "bypassPermissions", "dontAsk"};
// The effort levels Claude Code knows, lowest first.
inline constexpr std::array<std::string_view, 5> EFFORT_LEVELS{"low", "medium", "high", "xhigh", "max"};

// True for one of PERMISSION_MODES.
bool valid_permission_mode(const std::string& mode);
// True for one of EFFORT_LEVELS.
bool valid_effort(const std::string& level);
// True for a model alias or id: 1 to 200 letters, digits and . _ - : / @ [ ], starting
// with a letter or digit (so it can never read as a switch).
bool valid_model(const std::string& model);
// True for a session id in the canonical UUID form (8-4-4-4-12 hexadecimal digits).
bool valid_session_id(const std::string& id);

struct SessionOptions {
  std::string cli_path;  // the real Claude Code executable
  std::string cwd;
  std::optional<std::string> model, effort, resume;
  std::string permission_mode = "default";
  std::string append_system_prompt;
  std::vector<std::string> mcp_server_names;  // in-process servers offered to Claude Code
  bool strict_mcp = false;
  std::optional<std::vector<std::string>> builtin_tools;  // nothing: all of them
  std::vector<std::string> allowed_tools;
  std::vector<std::string> disallowed_tools;
  bool include_partial_messages = false;
  std::optional<std::vector<std::string>> setting_sources;  // nothing: Claude Code's default
  std::vector<std::string> extra_flags;                     // bare switches, without their leading hyphens
  // Variables set for Claude Code over a copy of this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
};

// Builds the argument vector (the executable first). Answers nothing with a sentence in
// `error` when a value fails its check.
std::optional<std::vector<std::string>> build_command_line(const SessionOptions& options, std::string& error);

}  // namespace vellora::sdk
