// Opening a project in a window of its own: a new copy of the program started for that
// folder, and the right to come to the front handed to a process just started.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/detached_process.h"
#include "store/setting.h"

namespace vellora {

// The projects folder, whose folders are the user's projects and where an installed copy's
// first window opens (empty or absent: none).
inline const Setting<std::string> PROJECTS_ROOT{"projects_root", ""};

// The variable that carries a new window's folder.
inline constexpr const char* START_DIR_ENV = "CLAUDE_START_DIR";
// The variable that asks a new window to switch Remote Control on once ready ("1").
inline constexpr const char* REMOTE_CONTROL_ENV = "VELLORA_REMOTE_CONTROL";
// The file in the logs folder that collects what started windows write to their streams.
inline constexpr const char* CHILD_LOG_NAME = "child-instances.log";

// The program a new window runs: this program's own file, unless `program` names another
// (a test starts the real program from its own test program); nothing restores the default.
void set_window_program(std::optional<std::string> program);
// The program launch_new_instance starts, or empty when this program's file cannot be found.
std::string window_program();

// The log that started copies write their streams to, moved aside first when it is full.
std::string child_log_path();

// Starts a new window process on `folder`, with Remote Control on when `remote_control`;
// returns once it has started and been granted the foreground. Throws std::runtime_error
// with the system's reason when it cannot be started.
void launch_new_instance(const std::string& folder, bool remote_control = false);

// Lets process `pid` take the foreground, once it is checked to be a copy of this program
// run by this user and, when `start_stamp` is not 0, still the process of that stamp.
// Never fails its caller.
void grant_foreground(int pid, std::uint64_t start_stamp = 0);

}  // namespace vellora
