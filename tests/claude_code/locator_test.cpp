#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "claude_code/claude_locator.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/registry.h"

namespace fs = std::filesystem;
using namespace vellora;

namespace {

const bool windows = std::string(platform::system_naming().executable_suffix) == ".exe";

// A fake machine: a profile, local and roaming app data, and folders for PATH; the
// variables the locator reads point into it for the test's length.
class Locator : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / "vellora-locator-test";
    fs::remove_all(root);
    fs::create_directories(root);
    for (const char* name : {"PATH", "PATHEXT", "USERPROFILE", "LOCALAPPDATA", "APPDATA", "HOME"})
      saved.emplace_back(name, platform::env_var(name));
    set("USERPROFILE", folder("profile"));
    set("HOME", folder("profile"));
    set("LOCALAPPDATA", folder("local"));
    set("APPDATA", folder("roaming"));
    if (!windows) platform::set_env_var("PATHEXT", std::nullopt);
    set("PATH", folder("empty"));
    forget_exe_detection();
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) platform::set_env_var(name, value);
    forget_exe_detection();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void set(const std::string& name, const std::string& value) { platform::set_env_var(name, value); }
  std::string folder(const std::string& relative) {
    fs::path p = root / fs::path(relative).make_preferred();
    fs::create_directories(p);
    return platform::path_string(p);
  }
  // A file of `size` bytes; executable on Linux.
  std::string file(const std::string& relative, std::uintmax_t size) {
    fs::path p = root / fs::path(relative).make_preferred();
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(size, 'x');
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
    return platform::path_string(p);
  }
  // A wrapper on PATH whose `doctor` prints the given lines.
  std::string wrapper(const std::string& folder_name, const std::vector<std::string>& lines) {
    fs::path p = fs::path(folder(folder_name)) / (windows ? "claude.cmd" : "claude");
    std::ofstream out(p, std::ios::binary);
    out << (windows ? "@echo off\r\n" : "#!/bin/sh\n");
    for (const std::string& line : lines) out << (windows ? "echo " + line + "\r\n" : "echo '" + line + "'\n");
    out.close();
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
    return platform::path_string(p);
  }
  std::string exe() const { return claude_exe_name(); }

  fs::path root;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}  // namespace

TEST_F(Locator, RealExecutableOnThePathIsTakenFromItsSize) {
  std::string big = file("big/" + exe(), MIN_EXE_BYTES);
  set("PATH", folder("big"));
  EXPECT_EQ(resolve_cli_exe(), big);

  forget_exe_detection();
  file("small/" + exe(), MIN_EXE_BYTES - 1);
  std::string native = file("profile/.local/bin/" + exe(), MIN_EXE_BYTES);
  set("PATH", folder("small"));
  // Too small to be real: doctor cannot run it, so the native install is the answer.
  EXPECT_EQ(resolve_cli_exe(), native);
}

TEST_F(Locator, WrapperLeadsToTheExecutableDoctorNames) {
  std::string real = file("npm/pkg/" + exe(), MIN_EXE_BYTES);
  file("other/node" + std::string(platform::system_naming().executable_suffix), MIN_EXE_BYTES);
  std::string node =
      platform::path_string(root / "other" / ("node" + std::string(platform::system_naming().executable_suffix)));
  wrapper("bin", {"Diagnostics", "  Path: " + node, "  Path: \"" + real + "\"", "  Auto-updates: yes"});
  set("PATH", folder("bin"));
  // node is a real program but not Claude Code: only the claude executable counts.
  EXPECT_EQ(resolve_cli_exe(), real);
  std::vector<std::string> lines = doctor_summary();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Auto-updates: yes");
}

TEST_F(Locator, KnownLocationsInOrderAndTheWrapperLast) {
  std::string shim = wrapper("bin", {"no path here"});
  set("PATH", folder("bin"));
  std::string platform_word = platform::system_naming().package_platform;
  std::string base = "roaming/npm/node_modules/@anthropic-ai/";
  std::string main_pkg = file(base + "claude-code/bin/" + exe(), MIN_EXE_BYTES);
  EXPECT_EQ(resolve_cli_exe(), main_pkg);
  forget_exe_detection();
  file(base + "claude-code-" + platform_word + "-arm64/" + exe(), MIN_EXE_BYTES);
  std::string x64 = file(base + "claude-code-" + platform_word + "-x64/" + exe(), MIN_EXE_BYTES);
  EXPECT_EQ(resolve_cli_exe(), x64);
  forget_exe_detection();
  std::string native = file("profile/.local/bin/" + exe(), MIN_EXE_BYTES);
  EXPECT_EQ(resolve_cli_exe(), native);

  forget_exe_detection();
  fs::remove_all(root / "roaming");
  fs::remove_all(root / "profile");
  EXPECT_EQ(resolve_cli_exe(), shim);
}

TEST_F(Locator, NothingOnThePathStaysNothingUntilForgotten) {
  file("profile/.local/bin/" + exe(), MIN_EXE_BYTES);
  EXPECT_FALSE(is_installed());
  EXPECT_EQ(resolve_cli_exe(), std::nullopt);
  std::string later = file("bin/" + exe(), MIN_EXE_BYTES);
  set("PATH", folder("bin"));
  EXPECT_EQ(resolve_cli_exe(), std::nullopt);
  forget_exe_detection();
  EXPECT_EQ(resolve_cli_exe(), later);
}

TEST_F(Locator, PathMatchesInSystemOrder) {
  set("PATHEXT", ".EXE;.CMD;.BAT");
  std::string a_cmd = file("a/claude.cmd", 10);
  std::string a_exe = file("a/claude.exe", 10);
  std::string b_bat = file("b/claude.bat", 10);
  char sep = platform::system_naming().path_list_separator;
  set("PATH", folder("a") + sep + "\"" + folder("b") + "\"" + sep + sep + folder("a"));
  EXPECT_EQ(path_matches(), (std::vector<std::string>{a_exe, a_cmd, b_bat}));
  EXPECT_TRUE(is_shim_path(a_cmd));
  EXPECT_TRUE(is_shim_path(std::string("X.PS1")));
  EXPECT_FALSE(is_shim_path(a_exe));
  EXPECT_FALSE(is_shim_path(std::nullopt));
}

TEST_F(Locator, RefreshPathPutsTheNativeFolderFirstOnce) {
  EXPECT_FALSE(refresh_path());
  std::string native = folder("profile/.local/bin");
  char sep = platform::system_naming().path_list_separator;
  std::string slash(1, platform::system_naming().folder_separator);
  std::string one = folder("one"), two = folder("two");
  set("PATH", one + sep + native + slash + sep + sep + two);
  EXPECT_TRUE(refresh_path());
  EXPECT_EQ(platform::env_var("PATH"), native + sep + one + sep + two);
}

TEST_F(Locator, UserPathGainsAFolderOnce) {
  auto before = platform::read_user_value("Environment", "Path");
  ASSERT_TRUE(before.has_value());
  std::string native = *native_folder();
  struct Case {
    std::string old_text;
    bool writes;
    std::string new_text;
  } cases[] = {
      {"C:\\tools;", true, "C:\\tools;" + native},
      {"", true, native},
      {"%USERPROFILE%\\.local\\bin", false, "%USERPROFILE%\\.local\\bin"},
  };
  if (!windows) cases[2] = {"%USERPROFILE%/.local/bin/", false, "%USERPROFILE%/.local/bin/"};
  for (const Case& c : cases) {
    ASSERT_TRUE(
        platform::write_user_value("Environment", "Path", {platform::RegistryType::expandable_text, c.old_text}));
    EXPECT_EQ(add_to_user_path(native), c.writes) << c.old_text;
    auto after = platform::read_user_value("Environment", "Path");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->text, c.new_text);
    EXPECT_EQ(after->type, platform::RegistryType::expandable_text);
  }
  EXPECT_FALSE(add_to_user_path(""));
  if (before->type == platform::RegistryType::absent) {
    platform::delete_user_value("Environment", "Path");
  } else {
    platform::write_user_value("Environment", "Path", *before);
  }
}

TEST_F(Locator, EnsurePathMakesANativeInstallFindable) {
  EXPECT_FALSE(ensure_path());
  std::string real = file("profile/.local/bin/" + exe(), MIN_EXE_BYTES);
  auto before = platform::read_user_value("Environment", "Path");
  ASSERT_TRUE(platform::write_user_value("Environment", "Path", {platform::RegistryType::text, "C:\\x"}));
  EXPECT_TRUE(ensure_path());
  EXPECT_EQ(path_matches().front(), real);
  EXPECT_EQ(platform::read_user_value("Environment", "Path")->text, "C:\\x;" + *native_folder());
  if (before && before->type != platform::RegistryType::absent) {
    platform::write_user_value("Environment", "Path", *before);
  } else {
    platform::delete_user_value("Environment", "Path");
  }
}
