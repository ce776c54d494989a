// The working folder and its subfolders.
#include "store/paths.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/environment.h"
#include "platform/files.h"

namespace vellora {

namespace fs = std::filesystem;
using platform::path_string;
using platform::to_path;

namespace {

// LOCALAPPDATA when set and not empty, else the user's home folder.
fs::path base_dir() {
  if (auto local = platform::env_var("LOCALAPPDATA"); local && !local->empty()) return to_path(*local);
  if (const std::string home = platform::home_folder(); !home.empty()) return to_path(home);
  return fs::current_path();
}

std::string subfolder(const char* name) {
  const fs::path dir = to_path(app_data_dir()) / name;
  fs::create_directories(dir);
  return path_string(dir);
}

std::mutex carry_over_mutex;
std::string carry_over_error;

}  // namespace

std::optional<std::string> take_carry_over_problem() {
  std::lock_guard lock(carry_over_mutex);
  if (carry_over_error.empty()) return std::nullopt;
  std::string problem = "could not carry over the old app folder: " + carry_over_error;
  carry_over_error.clear();
  return problem;
}

std::string app_data_dir() {
  const fs::path base = base_dir();
  const fs::path dir = base / "Vellora";
  std::error_code failed;
  std::error_code probe;
  if (!fs::is_directory(dir, probe)) {
    const fs::path former = base / "Corvantine";
    if (fs::is_directory(former, probe)) fs::rename(former, dir, failed);
  }
  fs::create_directories(dir);
  if (failed) {
    std::lock_guard lock(carry_over_mutex);
    carry_over_error = failed.message();
  }
  return path_string(dir);
}

std::string lock_dir() { return subfolder("locks"); }

std::string logs_dir() { return subfolder("logs"); }

std::string updates_dir() { return subfolder("updates"); }

std::string legacy_general_chat_dir() { return path_string(to_path(app_data_dir()) / "general-chat"); }

}  // namespace vellora
