// Saved sessions written by the real Claude Code (installed by scripts/deps), in real turns
// against the loopback Messages API stand-in, and read back.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "agent_sdk/sessions.h"
#include "conversation/saved_sessions.h"
#include "platform/environment.h"
#include "support/messages_api.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;

std::string claude_exe() { return test::real_claude_path(); }

// Runs Claude Code in `cwd` with one prompt on its input; answers its exit status, or -1 when
// it had to be killed after a minute.
int run_claude_once(const fs::path& cwd, const std::string& prompt) {
  int input[2];
  if (pipe(input) != 0) {
    return -1;
  }
  const std::string exe = claude_exe();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(input[1]);
    if (chdir(cwd.c_str()) != 0) {
      _exit(126);
    }
    execl(exe.c_str(), exe.c_str(), "--output-format", "stream-json", "--input-format", "stream-json", "--verbose",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  const std::string lines = R"({"type":"control_request","request_id":"r1","request":{"subtype":"initialize"}})"
                            "\n"
                            R"({"type":"user","message":{"role":"user","content":")" +
                            prompt + "\"}}\n";
  const bool written = write(input[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
  close(input[1]);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return written && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RealClaudeSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (claude_exe().empty()) {
      GTEST_SKIP() << "Claude Code is not installed (scripts/deps installs it)";
    }
    std::random_device random;
    root_ = fs::temp_directory_path() / ("vellora-claude-sessions-" + std::to_string(random()));
    fs::create_directories(root_ / "home");
    for (const char* name :
         {"HOME", "USERPROFILE", "CLAUDE_CONFIG_DIR", "ANTHROPIC_BASE_URL", "ANTHROPIC_API_KEY", "IS_SANDBOX",
          "DISABLE_TELEMETRY", "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "DISABLE_AUTOUPDATER"}) {
      saved_.emplace_back(name, platform::env_var(name));
    }
    test::use_claude_env(api_, (root_ / "home").string());
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      platform::set_env_var(name, value);
    }
    std::error_code ignored;
    if (!root_.empty()) {
      fs::remove_all(root_, ignored);
    }
  }

  test::MessagesApi api_;
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(RealClaudeSessions, ListsAndReadsWhatClaudeCodeWrote) {
  const fs::path folder = root_ / "work" / "my project.v2_final";
  fs::create_directories(folder);
  std::ofstream(folder / "notes.txt") << "the notes\n";
  api_.on_prompt(
      "hello from the test",
      test::ApiAnswer::text("Let me look.").then_tool_use("Read", {{"file_path", (folder / "notes.txt").string()}}));
  api_.on_tool_result(test::ApiAnswer::text("The notes say: the notes."));
  ASSERT_EQ(run_claude_once(folder, "hello from the test"), 0);
  ASSERT_EQ(api_.answered().size(), 2u);

  ASSERT_TRUE(fs::is_directory(root_ / "home" / ".claude" / "projects" /
                               sdk::project_folder_name(fs::canonical(folder).string())));
  const auto listing = list_recent_sessions(folder.string());
  ASSERT_EQ(listing.error, "");
  ASSERT_EQ(listing.sessions.size(), 1u);
  EXPECT_EQ(listing.sessions[0].first_prompt, "hello from the test");
  EXPECT_NE(format_session_label(listing.sessions[0]).find("  -  hello from the test"), std::string::npos);

  const History history = load_history(listing.sessions[0].session_id, folder.string());
  ASSERT_EQ(history.error, "");
  ASSERT_GE(history.lines.size(), 2u);
  EXPECT_EQ(history.lines[0], (SpeakerLine{"You", "hello from the test"}));
  EXPECT_EQ(history.lines.back(), (SpeakerLine{"Claude", "The notes say: the notes."}));
  // The tool's result is Claude Code's own record, not one of the user's prompts.
  for (const auto& [speaker, text] : history.lines) {
    if (speaker == "You") {
      EXPECT_EQ(text, "hello from the test");
    }
  }
  ASSERT_EQ(history.points.size(), 1u);
  EXPECT_EQ(history.points[0].second, "hello from the test");
}

TEST_F(RealClaudeSessions, FollowsClaudeConfigDirAndLongFolders) {
  const fs::path config = root_ / "elsewhere";
  platform::set_env_var("CLAUDE_CONFIG_DIR", config.string());
  fs::path folder = root_ / "deep";
  while (folder.string().size() < 230) {
    folder /= "a_rather_long.folder name";
  }
  fs::create_directories(folder);
  api_.on_prompt("deep question", test::ApiAnswer::text("A deep answer."));
  ASSERT_EQ(run_claude_once(folder, "deep question"), 0);
  EXPECT_FALSE(fs::exists(root_ / "home" / ".claude" / "projects"));
  ASSERT_TRUE(fs::is_directory(config / "projects" / sdk::project_folder_name(fs::canonical(folder).string())));
  const auto listing = list_recent_sessions(folder.string());
  ASSERT_EQ(listing.sessions.size(), 1u);
  EXPECT_EQ(listing.sessions[0].first_prompt, "deep question");
}

}  // namespace
}  // namespace vellora
