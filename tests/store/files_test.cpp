// File operations: one-step replacement, retries of refused access, stamps and appends.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "store/store_fixture.h"

namespace vellora::platform {
namespace {

using testing::slurp;
using testing::spit;
using FilesTest = testing::WorkingFolderTest;

std::size_t count_temp_files(const std::filesystem::path& dir) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".tmp") ++count;
  return count;
}

TEST_F(FilesTest, AtomicWriteCreatesAndReplacesWithoutLeavingTemporaries) {
  const std::string target = path_string(base_ / "data.json");
  ASSERT_FALSE(write_file_atomic(target, "first", "data.", ".tmp"));
  EXPECT_EQ(slurp(base_ / "data.json"), "first");
  ASSERT_FALSE(write_file_atomic(target, std::string(100'000, 'x'), "data.", ".tmp"));
  EXPECT_EQ(slurp(base_ / "data.json"), std::string(100'000, 'x'));
  EXPECT_EQ(count_temp_files(base_), 0u);
}

TEST_F(FilesTest, FailedReplaceRemovesTheTemporaryAndKeepsTheTarget) {
  // A folder in the target's place cannot be replaced by a file.
  std::filesystem::create_directories(base_ / "taken" / "inside");
  const std::error_code error = write_file_atomic(path_string(base_ / "taken"), "text", "taken.", ".tmp",
                                                  RetryPolicy{3, std::chrono::milliseconds(1)});
  EXPECT_TRUE(error);
  EXPECT_TRUE(std::filesystem::is_directory(base_ / "taken" / "inside"));
  EXPECT_EQ(count_temp_files(base_), 0u);
}

TEST_F(FilesTest, WriteNewFileNeverOverwrites) {
  const std::string path = path_string(base_ / "once");
  ASSERT_FALSE(write_new_file(path, "a"));
  EXPECT_EQ(write_new_file(path, "b"), std::errc::file_exists);
  EXPECT_EQ(slurp(base_ / "once"), "a");
}

TEST(RetryRefused, RetriesOnlyRefusalsAndStopsAtTheLimit) {
  std::error_code refused;
  // Find this platform's access refusal among the usual errors.
  for (const std::error_code candidate :
       {std::make_error_code(std::errc::permission_denied), std::error_code(5, std::system_category()),
        std::error_code(32, std::system_category())})
    if (is_access_refused(candidate)) refused = candidate;
  ASSERT_TRUE(refused);
  const RetryPolicy policy{50, std::chrono::milliseconds(0)};

  struct Case {
    const char* what;
    int refusals;           // how many calls are refused before one succeeds (-1: never succeeds)
    std::error_code other;  // a lasting failure answered instead of success
    int expected_calls;
    bool expect_error;
  };
  const Case cases[] = {
      {"succeeds at once", 0, {}, 1, false},
      {"access granted on the third try", 2, {}, 3, false},
      {"access granted on the 50th try", 49, {}, 50, false},
      {"refused 50 times", -1, {}, 50, true},
      {"lasting failure is not retried", 0, std::make_error_code(std::errc::no_such_file_or_directory), 1, true},
  };
  for (const Case& c : cases) {
    int calls = 0;
    const std::error_code result = retry_refused(
        [&]() -> std::error_code {
          ++calls;
          if (c.refusals < 0 || calls <= c.refusals) return refused;
          return c.other;
        },
        policy);
    EXPECT_EQ(calls, c.expected_calls) << c.what;
    EXPECT_EQ(static_cast<bool>(result), c.expect_error) << c.what;
  }
}

TEST_F(FilesTest, StampFollowsWritesAndIsNothingForAnAbsentFile) {
  const std::string path = path_string(base_ / "stamped");
  EXPECT_FALSE(file_stamp(path));
  spit(base_ / "stamped", "12345");
  const auto first = file_stamp(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 5u);
  ASSERT_FALSE(write_file_atomic(path, "123456", "stamped.", ".tmp"));
  const auto second = file_stamp(path);
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
}

TEST_F(FilesTest, ReadFileReportsAbsenceAsNotFound) {
  std::error_code error;
  EXPECT_FALSE(read_file(path_string(base_ / "missing"), error));
  EXPECT_TRUE(is_not_found(error));
  spit(base_ / "present", std::string("a\0b", 3));
  const auto bytes = read_file(path_string(base_ / "present"), error);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, std::string("a\0b", 3));
}

TEST_F(FilesTest, AppendFileAddsToTheEndOfANonAsciiPath) {
  const std::filesystem::path path = base_ / to_path("j\xc3\xa9r\xc3\xb4me.log");
  std::error_code error;
  {
    AppendFile file = AppendFile::open(path_string(path), error);
    ASSERT_TRUE(file.is_open()) << error.message();
    EXPECT_TRUE(file.write("one\n"));
  }
  AppendFile again = AppendFile::open(path_string(path), error);
  ASSERT_TRUE(again.is_open());
  EXPECT_TRUE(again.write("two\n"));
  again.close();
  EXPECT_FALSE(again.write("three\n"));
  EXPECT_EQ(slurp(path), "one\ntwo\n");
}

// A folder named with letters outside ASCII, past the 260 characters the file functions
// take without the long form: every operation reaches it through its UTF-8 path.
TEST_F(FilesTest, LongAndNonAsciiPathsWorkThroughTheirUtf8Form) {
  const std::string folder = path_string(base_ / to_path("Zo\xc3\xab") / std::string(150, 'd') / std::string(150, 'e'));
  ASSERT_GT(folder.size(), 300u);
  EXPECT_EQ(path_string(to_path(folder)), folder);
  std::error_code error;
  ASSERT_TRUE(std::filesystem::create_directories(to_path(folder), error)) << error.message();
  const std::string file = path_string(to_path(folder) / "settings.json");
  EXPECT_EQ(path_string(to_path(file)), file);
  ASSERT_FALSE(write_file_atomic(file, "first", "settings.", ".tmp"));
  const auto bytes = read_file(file, error);
  ASSERT_TRUE(bytes) << error.message();
  EXPECT_EQ(*bytes, "first");
  EXPECT_TRUE(file_stamp(file));
  const std::string log = path_string(to_path(folder) / "child-instances.log");
  AppendFile appended = AppendFile::open(log, error);
  ASSERT_TRUE(appended.is_open()) << error.message();
  EXPECT_TRUE(appended.write("line\n"));
  appended.close();
  const std::string older = path_string(to_path(folder) / "child-instances.1.log");
  EXPECT_FALSE(replace_file(log, older));
  ASSERT_TRUE(file_stamp(older));
  EXPECT_EQ(file_stamp(older)->size, 5u);
  EXPECT_FALSE(file_stamp(log));
  EXPECT_EQ(count_temp_files(to_path(folder)), 0u);
}

}  // namespace
}  // namespace vellora::platform
