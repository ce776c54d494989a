// A temporary Claude Code configuration folder (CLAUDE_CONFIG_DIR points at it while a test
// runs) with a project folder, and writing saved-session files into it.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent_sdk/sessions.h"
#include "platform/environment.h"

namespace vellora::testing {

inline std::string utf8(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

class SessionFilesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() / ("vellora-sessions-" + std::to_string(random()));
    std::filesystem::create_directories(root_ / "config");
    project_ = root_ / "my.project_x";
    std::filesystem::create_directories(project_);
    saved_config_ = platform::env_var("CLAUDE_CONFIG_DIR");
    platform::set_env_var("CLAUDE_CONFIG_DIR", utf8(root_ / "config"));
  }
  void TearDown() override {
    platform::set_env_var("CLAUDE_CONFIG_DIR", saved_config_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::filesystem::path sessions_dir_of(const std::filesystem::path& folder) {
    const std::filesystem::path dir = root_ / "config" / "projects" /
                                      std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(
                                          sdk::project_folder_name(utf8(std::filesystem::canonical(folder))).c_str())));
    std::filesystem::create_directories(dir);
    return dir;
  }

  // Writes a session file of `lines` (each a JSON text or raw bytes) modified `age` ago.
  std::filesystem::path write_session(const std::filesystem::path& dir, const std::string& id,
                                      const std::vector<std::string>& lines,
                                      std::chrono::seconds age = std::chrono::seconds(0)) {
    const std::filesystem::path file = dir / (id + ".jsonl");
    std::ofstream out(file, std::ios::binary);
    for (const auto& line : lines) {
      out << line << '\n';
    }
    out.close();
    std::error_code error;
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - age, error);
    return file;
  }

  std::string folder() { return utf8(project_); }

  std::filesystem::path root_;
  std::filesystem::path project_;
  std::optional<std::string> saved_config_;
};

}  // namespace vellora::testing
