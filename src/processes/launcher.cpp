#include "processes/launcher.h"

#include "platform/detached_process.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/foreground.h"
#include "platform/process_identity.h"
#include "store/applog.h"
#include "store/paths.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace vellora {
namespace {

// Moves the log (a UTF-8 path) aside once it is over the named logs' limit, as they are,
// through the file functions that take any length of path.
void roll_over(const std::string& log) {
  const std::optional<platform::FileStamp> stamp = platform::file_stamp(log);
  if (!stamp || stamp->size <= LOG_MAX_BYTES) return;
  const std::string suffix = ".log";
  const std::string stem = log.ends_with(suffix) ? log.substr(0, log.size() - suffix.size()) : log;
  platform::replace_file(log, stem + ".1.log");
}

std::mutex program_mutex;
std::optional<std::string> chosen_program;

}  // namespace

void set_window_program(std::optional<std::string> program) {
  std::lock_guard lock(program_mutex);
  chosen_program = std::move(program);
}

std::string window_program() {
  {
    std::lock_guard lock(program_mutex);
    if (chosen_program) return *chosen_program;
  }
  return platform::own_executable();
}

std::string child_log_path() {
  const std::string log = platform::path_string(platform::to_path(logs_dir()) / CHILD_LOG_NAME);
  roll_over(log);
  return log;
}

void launch_new_instance(const std::string& folder, bool remote_control) {
  auto env = platform::all_env_vars();
  platform::set_variable(env, START_DIR_ENV, &folder);
  const std::string one = "1";
  // A window started from one with Remote Control on does not inherit the request.
  platform::set_variable(env, REMOTE_CONTROL_ENV, remote_control ? &one : nullptr);

  const std::string program = window_program();
  if (program.empty()) throw std::runtime_error("the program's own file cannot be found");
  const auto started = platform::start_detached(
      program, env, platform::path_string(platform::to_path(program).parent_path()), child_log_path());
  if (started.pid == 0) throw std::runtime_error(started.error);
  grant_foreground(started.pid, started.start_stamp);
}

void grant_foreground(int pid, std::uint64_t start_stamp) {
  try {
    if (pid <= 0 || !platform::is_own_program_process(pid, start_stamp)) return;
    platform::allow_set_foreground(pid);
  } catch (...) {
  }
}

}  // namespace vellora
