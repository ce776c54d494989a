#include "processes/background_start.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/workers.h"
#include "processes/launcher.h"
#include "processes/locks.h"
#include "processes/peers.h"
#include "store/app_version.h"
#include "store/applog.h"
#include "store/settings.h"

namespace vellora {

bool has_switch(const std::vector<std::string>& args, const std::string& flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

std::string background_command_line(const std::string& exe) { return platform::quote_command_line({exe, TRAY_ARG}); }

std::vector<std::string> launch_command() { return {platform::program_path(), TRAY_ARG}; }

bool run_value_present() {
  const auto value = platform::read_user_value(platform::RUN_KEY, RUN_VALUE);
  return value && value->type != platform::RegistryType::absent;
}

void set_run_value(bool on) {
  const bool done =
      on ? platform::write_user_value(platform::RUN_KEY, RUN_VALUE,
                                      {platform::RegistryType::text, platform::quote_command_line(launch_command())})
         : platform::delete_user_value(platform::RUN_KEY, RUN_VALUE);
  if (!done) throw std::runtime_error("the registry refused the change");
}

void claim_for_this_copy() {
  try {
    if (!is_installed_copy()) return;
    auto value = platform::read_user_value(platform::RUN_KEY, RUN_VALUE);
    if (!value) throw std::runtime_error("the Run key cannot be read");
    if (value->type == platform::RegistryType::absent) return;
    std::string line = platform::quote_command_line(launch_command());
    if (value->type == platform::RegistryType::text && value->text == line) return;
    if (!platform::write_user_value(platform::RUN_KEY, RUN_VALUE, {platform::RegistryType::text, line}))
      throw std::runtime_error("the registry refused the write");
  } catch (const std::exception& e) {
    log_line("background", std::string("could not point the Run value at this copy: ") + e.what());
  }
}

void start_now(bool show_assistant) {
  auto env = platform::all_env_vars();
  // The background has no folder and no Remote Control request of a window.
  platform::set_variable(env, START_DIR_ENV, nullptr);
  platform::set_variable(env, REMOTE_CONTROL_ENV, nullptr);
  const std::string program = window_program();
  if (program.empty()) throw std::runtime_error("the program's own file cannot be found");
  std::vector<std::string> args{TRAY_ARG};
  if (show_assistant) args.push_back(ASSISTANT_ARG);
  const auto started = platform::start_detached(
      program, env, platform::path_string(platform::to_path(program).parent_path()), child_log_path(), args);
  if (started.pid == 0) throw std::runtime_error(started.error);
  // The Assistant's window must be able to come to the front.
  if (show_assistant) grant_foreground(started.pid, started.start_stamp);
}

void restore_if_missing() {
  try {
    if (!is_installed_copy()) return;
    auto value = platform::read_user_value(platform::RUN_KEY, RUN_VALUE);
    if (!value || value->type == platform::RegistryType::absent) return;
    if (background_running()) return;
    start_now(false);
  } catch (const std::exception& e) {
    log_line("background", std::string("could not restart the background: ") + e.what());
  }
}

void start_for_window() {
  if (!read(VOICE_INPUT)) return;
  platform::workers::start("voice-input-start", [] {
    try {
      if (peers::reconfigure_background()) return;
      start_now(false);
    } catch (const std::exception& e) {
      log_line("background", std::string("could not start the background for voice input: ") + e.what());
    }
  });
}

}  // namespace vellora
