// A Start menu of the test's own: while it lives, ProgramData and AppData point into a
// temporary folder whose Programs folder the test fills with shortcuts; both come back and
// the folder goes however the test ends.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/environment.h"
#include "platform/files.h"

namespace vellora::testing {

class StartMenuStandIn {
 public:
  explicit StartMenuStandIn(const std::string& name)
      : root_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(GetCurrentProcessId()))),
        saved_data_(platform::env_var("ProgramData")), saved_app_(platform::env_var("AppData")) {
    std::filesystem::create_directories(programs());
    platform::set_env_var("ProgramData", platform::path_string(root_));
    platform::set_env_var("AppData", platform::path_string(root_ / "none"));
  }
  ~StartMenuStandIn() {
    platform::set_env_var("ProgramData", saved_data_);
    platform::set_env_var("AppData", saved_app_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  StartMenuStandIn(const StartMenuStandIn&) = delete;
  StartMenuStandIn& operator=(const StartMenuStandIn&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path programs() const { return root_ / "Microsoft" / "Windows" / "Start Menu" / "Programs"; }

 private:
  std::filesystem::path root_;
  std::optional<std::string> saved_data_;
  std::optional<std::string> saved_app_;
};

}  // namespace vellora::testing
