// Named logs: line format, roll-over, failures swallowed, threads.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "store/applog.h"
#include "store/paths.h"
#include "store/store_fixture.h"

namespace vellora {
namespace {

using testing::slurp;
using testing::spit;
using AppLogTest = testing::WorkingFolderTest;

TEST_F(AppLogTest, LineIsTimeStampedWithCrLfAndDefaultsToSelfdrive) {
  log_line("drive started");
  log_line("peers", "two\nlines \xc3\xa9");
  const std::string drive = slurp(work() / "logs" / "selfdrive.log");
  EXPECT_TRUE(std::regex_match(drive, std::regex(R"(\d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d drive started\r\n)")))
      << drive;
  const std::string peers = slurp(work() / "logs" / "peers.log");
  EXPECT_TRUE(std::regex_match(peers, std::regex(R"(.{20} two\r\nlines \xc3\xa9\r\n)"))) << peers;
}

TEST(AppLogStamp, EnglishMonthAndTwoDigitFields) {
  // Two moments a day apart differ only in the day: the format itself is what is checked.
  const std::string stamp = log_time_stamp(1'772'892'309);  // early March 2026
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(0[6-8] Mar 2026 \d\d:\d\d:09)"))) << stamp;
}

TEST_F(AppLogTest, RollsOverOnlyPastTheCap) {
  const auto logs = platform::to_path(logs_dir());
  spit(logs / "voice.log", std::string(LOG_MAX_BYTES, 'x'));
  log_line("voice", "at the cap");
  EXPECT_FALSE(std::filesystem::exists(logs / "voice.1.log"));
  EXPECT_GT(std::filesystem::file_size(logs / "voice.log"), LOG_MAX_BYTES);

  spit(logs / "voice.1.log", "older");
  spit(logs / "voice.log", std::string(LOG_MAX_BYTES + 1, 'y'));
  log_line("voice", "fresh");
  EXPECT_EQ(std::filesystem::file_size(logs / "voice.1.log"), LOG_MAX_BYTES + 1);
  const std::string fresh = slurp(logs / "voice.log");
  EXPECT_NE(fresh.find(" fresh\r\n"), std::string::npos);
  EXPECT_EQ(fresh.size(), 20 + 1 + 5 + 2u);
}

TEST_F(AppLogTest, NeverFailsWhenTheLogsFolderCannotBeMade) {
  std::filesystem::create_directories(work());
  spit(work() / "logs", "a file in the folder's place");
  EXPECT_NO_THROW(log_line("signin", "lost"));
  EXPECT_EQ(slurp(work() / "logs"), "a file in the folder's place");
}

TEST_F(AppLogTest, ThreadsNeverInterleaveWithinALine) {
  constexpr int threads = 6, lines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([t] {
      const std::string text = "writer " + std::to_string(t) + " " + std::string(300, static_cast<char>('a' + t));
      for (int i = 0; i < lines; ++i) log_line("background", text);
    });
  for (auto& writer : writers) writer.join();
  std::istringstream in(slurp(work() / "logs" / "background.log"));
  const std::regex whole(R"(.{20} writer (\d) ([a-f])\2{299}\r)");
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) ASSERT_TRUE(std::regex_match(line, whole)) << line;
  EXPECT_EQ(count, threads * lines);
}

}  // namespace
}  // namespace vellora
