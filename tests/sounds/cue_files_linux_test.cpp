// The cue files as other programs see them: a real WAV reader (sox) reads each one back,
// and the folder they live in is the user's alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "sounds/cues.h"

using namespace vellora;
using namespace vellora::sounds;
namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  if (!pipe) return out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  return out;
}

}  // namespace

TEST(CueFiles, SoxReadsEveryCueAndStyleBack) {
  if (run("command -v sox").empty()) GTEST_SKIP() << "sox is not installed";
  const fs::path dir = fs::temp_directory_path() / ("vellora-sox-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  platform::RecordingSoundOutput output;
  CuePlayer player(output, [&] { return std::optional<std::string>(dir.string()); });
  struct Case {
    std::string name;
    bool thinking;
    const char* level;
    const char* samples;
  };
  const std::vector<Case> cases = {
      {"reply", false, "full", "8820"},         {"error", false, "half", "19404"},
      {"drive_shutter", false, "full", "4100"}, {"voice_cancel", false, "half", "22050"},
      {"heartbeat", true, "full", "13009"},     {"rising", true, "half", "16317"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = c.thinking ? player.thinking_file(c.name, c.level) : player.cue_file(c.name, c.level);
    ASSERT_TRUE(path.has_value());
    const std::string info = run("sox --i '" + *path + "' 2>&1");
    EXPECT_NE(info.find("Channels       : 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
    EXPECT_NE(info.find("= " + std::string(c.samples) + " samples"), std::string::npos) << info;
    EXPECT_NE(info.find("16-bit Signed Integer PCM"), std::string::npos) << info;
  }
  fs::remove_all(dir);
}

TEST(CueFiles, TheFolderIsTheUsersAlone) {
  const fs::path base = fs::temp_directory_path() / ("vellora-tmpdir-" + std::to_string(::getpid()));
  fs::create_directories(base);
  ::setenv("TMPDIR", base.c_str(), 1);
  const std::string expected = (base / ("vellora-" + std::to_string(::getuid()))).string();

  auto folder = platform::cue_folder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, expected);
  struct stat st {};
  ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder left open to others is closed again before use.
  ::chmod(folder->c_str(), 0777);
  ASSERT_TRUE(platform::cue_folder().has_value());
  ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link planted under the name is refused, not followed.
  fs::remove_all(*folder);
  fs::create_directories(base / "elsewhere");
  fs::create_directory_symlink(base / "elsewhere", *folder);
  EXPECT_FALSE(platform::cue_folder().has_value());

  ::unsetenv("TMPDIR");
  fs::remove_all(base);
}
