// Starting and steering copies of procs_helper from the process tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/detached_process.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process_identity.h"
#include "store/store_fixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vellora::testing {

// One running copy of the helper program (procs_helper unless another `program` is named):
// its words, its output file and its control files. Stopped when the object goes.
class Helper {
 public:
  Helper(const std::filesystem::path& dir, const std::string& words, const platform::EnvironmentBlock& extra = {},
         const std::string& program = helper_path("processes", "procs_helper")) {
    static std::atomic<int> counter{0};
    name_ = "helper" + std::to_string(counter++);
    dir_ = dir;
    out_ = dir / (name_ + ".out");
    auto env = platform::all_env_vars();
    std::erase_if(env, [](const auto& e) { return e.first.rfind("VT_", 0) == 0; });
    env.emplace_back("VT_ARGS", words);
    env.emplace_back("VT_DIR", platform::path_string(dir));
    env.emplace_back("VT_NAME", name_);
    for (const auto& entry : extra) env.push_back(entry);
    const auto started =
        platform::start_detached(program, env, platform::path_string(dir), platform::path_string(out_));
    pid_ = started.pid;
    EXPECT_NE(pid_, 0) << started.error;
  }
  ~Helper() { stop(); }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  int pid() const { return pid_; }
  std::string output() const { return slurp(out_); }
  // Waits (generously) for a line holding `text` in the output.
  bool wait_for(const std::string& text) const {
    return wait_until([&] { return output().find(text) != std::string::npos; }, std::chrono::seconds(60));
  }
  // Asks it to exit and waits until it has gone.
  void stop() { signal(".stop"); }
  // Makes it end at once, without any clean-up, and waits until it has gone.
  void die() { signal(".die"); }
  // Makes the control file VT_DIR/VT_NAME<suffix>, for the words that wait on one.
  void touch(const std::string& suffix) const { spit(dir_ / (name_ + suffix), ""); }
  bool gone() const { return !platform::process_of_this_user(pid_); }

 private:
  void signal(const std::string& suffix) {
    if (pid_ == 0 || stopped_) return;
    stopped_ = true;
    spit(dir_ / (name_ + suffix), "");
    EXPECT_TRUE(wait_until([&] { return gone(); }, std::chrono::seconds(60))) << name_;
  }
  std::string name_;
  std::filesystem::path dir_;
  std::filesystem::path out_;
  int pid_ = 0;
  bool stopped_ = false;
};

// A fresh working folder, and a user name of the test's own so that only its helpers'
// endpoints are seen.
class ProcessTest : public WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    static std::atomic<int> counter{0};
    platform::set_env_var(
        "USERNAME", "proc" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000000) +
                        "x" + std::to_string(counter++));
  }
};

}  // namespace vellora::testing
