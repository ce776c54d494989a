// How this system installs Claude Code with the vendor's own installer, loosens the shell's
// script policy so npm's wrapper runs in the user's own shell, and opens a visible terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellora::platform {

// A command and the name the user knows its program by (for "{tool} was not found").
struct ToolCommand {
  std::vector<std::string> argv;
  std::string tool;
};

// The vendor's documented native install: its install script fetched over HTTPS from the
// vendor's fixed address and run, started directly (not through the command interpreter).
ToolCommand native_install_command();

// The command that sets the current user's script policy to RemoteSigned, or nothing on a
// system that has no such policy.
std::optional<std::vector<std::string>> script_policy_command();

// Opens a visible terminal running `command` in `cwd` (empty: the system's choice) that
// stays open after the command ends; true when the system started it.
bool open_terminal(const std::string& cwd, const std::string& command);

}  // namespace vellora::platform
