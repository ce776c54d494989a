// Cross-process locks within one process: the lock belongs to the open file, so two
// windows of one process exclude each other as two processes do.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process_info.h"
#include "processes/locks.h"
#include "store/paths.h"
#include "store/store_fixture.h"

#include <filesystem>
#include <vector>

namespace vellora {
namespace {

using testing::slurp;
using testing::spit;

class LocksTest : public testing::WorkingFolderTest {};

TEST_F(LocksTest, OneFolderWrittenSeveralWaysSharesOneLock) {
  const auto folder = base_ / "Project";
  std::filesystem::create_directories(folder / "sub");
  const std::string plain = platform::path_string(folder);
  const std::vector<std::string> spellings = {plain + "/", platform::path_string(folder / "sub" / ".."),
                                              platform::path_string(folder / "." / "sub" / ".." / "")};
  FolderLock first(plain);
  ASSERT_TRUE(first.acquire());
  for (const auto& spelling : spellings) {
    EXPECT_EQ(folder_lock_name(spelling), folder_lock_name(plain)) << spelling;
    FolderLock second(spelling);
    EXPECT_FALSE(second.acquire()) << spelling;
  }
  const std::string name = folder_lock_name(plain);
  EXPECT_EQ(name.size(), 45u);
  EXPECT_EQ(name.substr(40), ".lock");
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 40u);
}

TEST_F(LocksTest, HolderIdIsReadableWhileHeldAndAfterRelease) {
  FolderLock lock(platform::path_string(base_));
  ASSERT_TRUE(lock.acquire());
  const std::string mine = std::to_string(platform::current_process_id());
  FolderLock other(platform::path_string(base_));
  EXPECT_FALSE(other.acquire());
  EXPECT_EQ(other.holder_pid(), mine);
  EXPECT_EQ(slurp(lock.path()), mine + "\r\n");
  lock.release();
  lock.release();                       // the second release does nothing
  EXPECT_EQ(other.holder_pid(), mine);  // the former holder's id stays
  EXPECT_TRUE(other.acquire());
  EXPECT_TRUE(other.acquire());  // held already
}

TEST_F(LocksTest, HolderIdReadingIsBestEffort) {
  FolderLock lock(platform::path_string(base_ / "elsewhere"));
  EXPECT_EQ(lock.holder_pid(), std::nullopt);  // no file yet
  struct Case {
    std::string bytes;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"  \r\n", std::nullopt},
      {" 1234 \r\nmore", "1234"},
      {"12\xc3\xa9"
       "34\n",
       "1234"},  // non-ASCII bytes dropped
      {"not a number\r\n", "not a number"},
      {std::string(70, '7'), std::string(64, '7')},
  };
  for (const auto& c : cases) {
    spit(lock.path(), c.bytes);
    EXPECT_EQ(lock.holder_pid(), c.expected) << c.bytes;
  }
}

TEST_F(LocksTest, InstanceNumbersAreTheLowestFree) {
  InstanceSlot one = claim_instance_number();
  InstanceSlot two = claim_instance_number();
  InstanceSlot three = claim_instance_number();
  EXPECT_EQ(one.number(), 1);
  EXPECT_EQ(two.number(), 2);
  EXPECT_EQ(three.number(), 3);
  EXPECT_TRUE(two.held());
  two.release();
  InstanceSlot again = claim_instance_number();
  EXPECT_EQ(again.number(), 2);
  EXPECT_EQ(claim_instance_number().number(), 4);  // a temporary slot, released at once
  EXPECT_EQ(claim_instance_number().number(), 4);
}

TEST_F(LocksTest, WithEverySlotHeldTheNextWindowSharesTheLast) {
  // Numbers 1 to 511 held by other windows (taken directly: each claim tries every lower
  // number, which Wine makes costly by keeping every closed handle's file open).
  std::vector<platform::LockFile> others;
  for (int i = 1; i < MAX_SLOTS; ++i) {
    auto taken = take_lock(lock_dir() + "/instance-" + std::to_string(i) + ".lock");
    ASSERT_TRUE(taken.has_value()) << i;
    others.push_back(std::move(*taken));
  }
  InstanceSlot last = claim_instance_number();
  EXPECT_EQ(last.number(), MAX_SLOTS);
  EXPECT_TRUE(last.held());
  InstanceSlot extra = claim_instance_number();
  EXPECT_EQ(extra.number(), MAX_SLOTS);
  EXPECT_FALSE(extra.held());
}

TEST_F(LocksTest, BackgroundLockIsTakenOnce) {
  EXPECT_FALSE(background_running());
  auto held = claim_background();  // the probe left it free
  ASSERT_TRUE(held.has_value());
  EXPECT_TRUE(background_running());
  EXPECT_FALSE(claim_background().has_value());
  held->release();
  EXPECT_FALSE(background_running());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(lock_dir()) / "launcher.lock"));
}

TEST_F(LocksTest, UnopenableLockFileCountsAsHeld) {
  // A folder where the lock file should be: it cannot be opened as a file.
  FolderLock lock(platform::path_string(base_ / "blocked"));
  std::filesystem::create_directories(lock.path());
  EXPECT_FALSE(lock.acquire());
}

}  // namespace
}  // namespace vellora
