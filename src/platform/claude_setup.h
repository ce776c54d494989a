// How this system installs Claude Code: winget's own package when winget is there,
// otherwise the vendor's install script (fetched by the caller over HTTPS and run from a
// file), how the shell's script policy is read and loosened, and a visible terminal.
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

// The vendor's published address of its install script for this system.
std::string install_script_url();
// The file name the fetched script is saved under.
std::string install_script_file_name();
// Runs the fetched script file by its full path, through the system's own shell program
// named by its absolute path.
ToolCommand run_install_script_command(const std::string& script_path);

// winget's full path, or nothing when this system has none.
std::optional<std::string> winget_program();

// The command that prints the effective script policy, or nothing on a system that has
// no such policy.
std::optional<std::vector<std::string>> read_script_policy_command();
// The command that sets the current user's script policy to RemoteSigned, or nothing on a
// system that has no such policy.
std::optional<std::vector<std::string>> script_policy_command();

// Opens a visible terminal running `command` in `cwd` (empty: the system's choice) that
// stays open after the command ends; true when the system started it.
bool open_terminal(const std::string& cwd, const std::string& command);

}  // namespace vellora::platform
