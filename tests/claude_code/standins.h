// A fake machine for the installer tests: a profile, app-data folders, a folder of scripted
// stand-ins (cli_standin copied under the names claude, npm, winget, ...) at the front of
// PATH, and the script they play.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "claude_code/claude_installer.h"

#include "claude_code/claude_locator.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "store/store_fixture.h"

namespace vellora::testing {

inline const bool on_windows = std::string(platform::system_naming().executable_suffix) == ".exe";

// The working folder's test makes the root and points LOCALAPPDATA at it.
class StandIns : public WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    root = base_;
    for (const char* name :
         {"PATH", "PATHEXT", "USERPROFILE", "HOME", "APPDATA", "VELLORA_STANDIN", "CLAUDE_CONFIG_DIR"})
      saved.emplace_back(name, platform::env_var(name));
    set("USERPROFILE", folder("profile"));
    set("HOME", folder("profile"));
    set("APPDATA", folder("roaming"));
    set("VELLORA_STANDIN", folder("standin"));
    set("CLAUDE_CONFIG_DIR", folder("config"));
    if (!on_windows) platform::set_env_var("PATHEXT", std::nullopt);
    bin = folder("bin");
    use_path({bin});
    // npm is on many machines: a stand-in keeps every test away from the real one.
    tool("npm");
    script({});
    forget_detection();
  }

  void TearDown() override {
    for (const auto& [name, value] : saved) platform::set_env_var(name, value);
    forget_detection();
    WorkingFolderTest::TearDown();
  }

  void set(const std::string& name, const std::string& value) { platform::set_env_var(name, value); }

  // A folder under the fake machine's root, made if missing.
  std::string folder(const std::string& relative) {
    auto p = root / std::filesystem::path(relative).make_preferred();
    std::filesystem::create_directories(p);
    return platform::path_string(p);
  }

  // PATH: the given folders, then the system's own folder (for the shell and the command
  // interpreter's programs).
  void use_path(const std::vector<std::string>& folders, bool with_system = true) {
    std::string path;
    char sep = platform::system_naming().path_list_separator;
    for (const std::string& f : folders) path += f + sep;
    if (with_system) path += platform::system_folder();
    if (!path.empty() && path.back() == sep) path.pop_back();
    set("PATH", path);
  }

  // The stand-in copied into `where` (the stand-in folder by default) as `name`.
  std::string tool(const std::string& name, std::string where = "") {
    if (where.empty()) where = bin;
    auto target =
        std::filesystem::path(platform::to_path(where)) / (name + platform::system_naming().executable_suffix);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(standin_program(), target, std::filesystem::copy_options::overwrite_existing);
    return platform::path_string(target);
  }

  static std::filesystem::path standin_program() {
    return platform::to_path(helper_path("claude_code", "cli_standin"));
  }

  // What each command line does; Claude Code's doctor says nothing unless told.
  void script(nlohmann::json steps) {
    if (!steps.contains("claude doctor")) steps["claude doctor"] = nlohmann::json::array();
    std::ofstream(root / "standin" / "script.json", std::ios::binary | std::ios::trunc) << steps.dump(2);
  }

  // The command lines the stand-ins were run with, in order.
  std::vector<std::string> calls() const { return lines_of(root / "standin" / "calls.log"); }
  // The lines the stand-ins read from their input.
  std::vector<std::string> stdin_lines() const { return lines_of(root / "standin" / "stdin.log"); }
  void clear_calls() {
    std::error_code ec;
    std::filesystem::remove(root / "standin" / "calls.log", ec);
  }

  static std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  std::filesystem::path root;
  std::string bin;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// A step list that prints `out` (and `err`) and exits with `code`.
inline nlohmann::json prints(const std::string& out, const std::string& err = "", int code = 0) {
  nlohmann::json steps = nlohmann::json::array();
  if (!out.empty()) steps.push_back({{"out", out}});
  if (!err.empty()) steps.push_back({{"err", err}});
  steps.push_back({{"exit", code}});
  return steps;
}

}  // namespace vellora::testing
