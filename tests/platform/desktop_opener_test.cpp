// The Linux build's opener of addresses: xdg-open found along PATH (a stand-in script here),
// handed the address whole, and its answer told truly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/environment.h"
#include "platform/posix/shell_record.h"
#include "platform/shell.h"

namespace vellora::platform {
namespace {

namespace fs = std::filesystem;

class DesktopOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("vellora-opener-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "bin");
    path_before_ = env_var("PATH");
    set_env_var("PATH", (folder_ / "bin").string());
  }
  void TearDown() override {
    set_env_var("PATH", path_before_);
    fs::remove_all(folder_);
  }
  // An xdg-open that writes each argument it was given on a line of its own, then runs
  // `then` (its exit code is the opener's).
  void opener(const std::string& then) {
    const fs::path script = folder_ / "bin" / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << given().string()
                          << "'; done\n"
                          << then << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  fs::path given() const { return folder_ / "given.txt"; }
  std::string given_text() const {
    std::ifstream in(given());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  std::optional<std::string> path_before_;
};

TEST_F(DesktopOpener, WithNoOpenerNothingIsOpenedAndTheAnswerSaysSo) {
  EXPECT_FALSE(open_with_desktop("https://example.com"));
}

TEST_F(DesktopOpener, TheAnswerIsTheOpenersOwnAndTheAddressReachesItWhole) {
  struct Case {
    const char* address;
    const char* then;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c&d=e", "exit 0", true},
      {"/home/me/Projects folder", "exit 0", true},
      {"https://example.com/\"$(touch pwned)\";`id`", "exit 0", true},
      {"https://example.com", "exit 3", false},  // no program for it
      {"https://example.com", "exit 4", false},  // the program failed
  };
  for (const Case& c : cases) {
    fs::remove(given());
    opener(c.then);
    EXPECT_EQ(open_with_desktop(c.address), c.opened) << c.address << " / " << c.then;
    EXPECT_EQ(given_text(), std::string(c.address) + "\n") << "one argument, as written";
  }
  EXPECT_FALSE(fs::exists(folder_ / "bin" / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(DesktopOpener, AnAddressThatLooksLikeAnOptionIsNeverHandedOn) {
  opener("exit 0");
  EXPECT_FALSE(open_with_desktop("--help"));
  EXPECT_FALSE(open_with_desktop(""));
  EXPECT_FALSE(fs::exists(given()));
}

TEST_F(DesktopOpener, AnOpenerThatStaysToShowTheAddressItselfHasOpenedIt) {
  opener("PATH=/usr/bin:/bin; sleep 8");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(open_with_desktop("https://example.com"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "not until it ends";
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "it was given time to answer";
}

TEST_F(DesktopOpener, TheProgramsAddressesGoToTheOpenerAndTestsAreOnlyRecorded) {
  opener("exit 3");
  clear_opened_addresses();
  EXPECT_TRUE(open_address("https://example.com/recorded"));
  EXPECT_EQ(opened_addresses(), std::vector<std::string>{"https://example.com/recorded"});
  EXPECT_FALSE(fs::exists(given()));

  open_addresses_for_real();
  EXPECT_FALSE(open_address("https://example.com/real")) << "the opener found nothing for it";
  EXPECT_EQ(given_text(), "https://example.com/real\n");
  EXPECT_EQ(opened_addresses().size(), 1u);
}

}  // namespace
}  // namespace vellora::platform
