// Finding Claude Code: the real executable to hand the agent SDK (never a wrapper script),
// whether any `claude` is installed, every `claude` on the path, Claude Code's own account
// of itself, and making a fresh install findable now and in later processes. Also the
// hidden command runner every probe of Claude Code, npm and winget goes through.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace vellora {

inline constexpr const char* CLAUDE_COMMAND = "claude";
// The executable's file name on this system ("claude.exe" on Windows).
std::string claude_exe_name();
// The smallest file that counts as a real executable (smaller ones are placeholders).
inline constexpr std::uintmax_t MIN_EXE_BYTES = 65536;
// The labels of the doctor lines kept, lower case.
extern const std::vector<std::string> DOCTOR_LABELS;

// What the hidden command runner answers.
using CommandRun = platform::HiddenResult;

// Runs one outside command with no window, stdout and stderr captured apart, killed at
// `timeout`. through_cmd: on Windows the command goes through System32's cmd.exe /c, so
// PATHEXT finds npm's .cmd wrappers; elsewhere the command is started directly.
CommandRun run_command(const std::vector<std::string>& command, std::chrono::seconds timeout, bool through_cmd);

// The executable to hand the SDK, or nothing when no `claude` is on the path. Cached for
// the process (nothing included) until forget_exe_detection(). Blocks for up to 90 s.
std::optional<std::string> resolve_cli_exe();
// Whether the system's search for `claude` along PATH (with PATHEXT) finds anything.
bool is_installed();
// Whether the path names a wrapper script (.cmd, .bat, .ps1).
bool is_shim_path(const std::optional<std::string>& path);
// Whether the path is a real executable: named claude.exe and at least MIN_EXE_BYTES long.
bool is_real_executable(const std::string& path);
// Every `claude` on the path, in the order the system picks them.
std::vector<std::string> path_matches();
// Claude Code's own lines about its installation; empty when doctor cannot run.
std::vector<std::string> doctor_summary();
// Moves the existing native and winget folders to the front of this process's PATH; true
// when at least one exists.
bool refresh_path();
// Appends a folder to the user's persistent Path; true only when it wrote.
bool add_to_user_path(const std::string& directory);
// Makes `claude` findable now and on later launches; true when it is on the path after.
bool ensure_path();
// Drops the cached executable (the installer's forget_detection drops every cache).
void forget_exe_detection();

// The native installer's folder (.local/bin in the profile), if a profile is known.
std::optional<std::string> native_folder();
// The winget links folder, when LOCALAPPDATA is set.
std::optional<std::string> winget_links_folder();
// The known places of a real executable, best first.
std::vector<std::string> known_locations();

}  // namespace vellora
