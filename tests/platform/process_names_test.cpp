// A real process whose image is named like a screen reader is found by name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/process_names.h"

namespace fs = std::filesystem;
using vellora::platform::processes_running;

TEST(ProcessNames, FindsARunningImageByItsLowerCaseName) {
  fs::path dir = fs::temp_directory_path() / ("vellora-procs-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path image = dir / "Narrator.exe";
  fs::copy_file("/bin/sleep", image, fs::copy_options::overwrite_existing);
  EXPECT_TRUE(processes_running({"narrator.exe", "jfw.exe"}).empty());

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // it ends with the test, should the test end first
    execl(image.c_str(), "Narrator.exe", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::set<std::string> found;
  for (int i = 0; i < 500 && found.empty(); ++i) {
    found = processes_running({"narrator.exe", "jfw.exe"});
    if (found.empty()) usleep(10000);
  }
  EXPECT_EQ(found, std::set<std::string>{"narrator.exe"});
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(processes_running({"narrator.exe"}).empty());
  fs::remove_all(dir);
}
