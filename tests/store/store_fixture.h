// A fresh working folder for each test: LOCALAPPDATA points at a new temporary folder. The
// process's environment is put back as it was when the test began, so what one test sets
// (a home folder it then deletes, a PATH) never reaches the next test in the process.
#pragma once

#include <gtest/gtest.h>

#include "store/store_support.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"

namespace vellora::testing {

// Path of a helper program the build puts beside the tests.
inline std::string helper_path(const std::string& area, const std::string& name) {
  std::filesystem::path path = std::filesystem::path(VELLORA_TEST_BIN_DIR) / "tests" / area / name;
  if (!std::filesystem::exists(path)) path += ".exe";
  return path.string();
}

class WorkingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    base_ = std::filesystem::temp_directory_path() /
            ("vellora-test-" + std::to_string(tick) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(base_);
    environment_ = platform::all_env_vars();
    set_env("LOCALAPPDATA", platform::path_string(base_));
  }
  void TearDown() override {
    restore_environment();
    std::error_code ignored;
    std::filesystem::permissions(base_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(base_, ignored);
  }
  std::filesystem::path base_;
  std::filesystem::path work() const { return base_ / "Vellora"; }

 private:
  void restore_environment() {
    const std::map<std::string, std::string> before(environment_.begin(), environment_.end());
    // Windows' hidden per-drive folders ("=C:") follow the current folder: left alone.
    const auto kept = [](const std::string& name) { return name.starts_with('='); };
    for (const auto& [name, value] : platform::all_env_vars()) {
      if (!kept(name) && !before.contains(name)) platform::set_env_var(name, std::nullopt);
    }
    for (const auto& [name, value] : before) {
      if (!kept(name) && platform::env_var(name) != value) platform::set_env_var(name, value);
    }
  }
  std::vector<std::pair<std::string, std::string>> environment_;
};

}  // namespace vellora::testing

namespace vellora::testing {

// Runs a program with arguments (none may hold a space) and answers its exit status.
inline int run_program(const std::string& program, const std::vector<std::string>& args) {
  std::string command = program;
  for (const std::string& arg : args) {
    EXPECT_EQ(arg.find(' '), std::string::npos) << arg;
    command += " " + arg;
  }
  return std::system(command.c_str());
}

}  // namespace vellora::testing
