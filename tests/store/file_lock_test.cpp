// Byte-range locks: owned by the open file, exclusive across handles and processes.
#include <gtest/gtest.h>

#include <thread>

#include "platform/file_lock.h"
#include "store/store_fixture.h"

namespace vellora::platform {
namespace {

using LockTest = testing::WorkingFolderTest;

LockFile open_lock(const std::filesystem::path& path) {
  std::error_code error;
  LockFile file = LockFile::open(path_string(path), error);
  EXPECT_TRUE(file.is_open()) << error.message();
  return file;
}

TEST_F(LockTest, TwoHandlesInOneProcessExcludeEachOther) {
  LockFile first = open_lock(base_ / "a.lock");
  LockFile second = open_lock(base_ / "a.lock");
  ASSERT_TRUE(first.try_lock(4096, 1));
  EXPECT_FALSE(second.try_lock(4096, 1));
  EXPECT_TRUE(second.try_lock(0, 1)) << "another byte is free";
  EXPECT_TRUE(first.unlock(4096, 1));
  EXPECT_TRUE(second.try_lock(4096, 1));
  second.close();  // closing gives the lock up
  EXPECT_TRUE(first.try_lock(4096, 1));
}

TEST_F(LockTest, WaitingLockTimesOutOrGetsTheRangeWhenReleased) {
  LockFile holder = open_lock(base_ / "w.lock");
  LockFile waiter = open_lock(base_ / "w.lock");
  ASSERT_TRUE(holder.try_lock(0, 1));
  EXPECT_FALSE(waiter.lock(0, 1, std::chrono::milliseconds(50)));

  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder.unlock(0, 1);
  });
  EXPECT_TRUE(waiter.lock(0, 1, std::chrono::seconds(30)));
  release.join();
  EXPECT_FALSE(holder.try_lock(0, 1));
}

TEST_F(LockTest, RewriteReplacesTheTextWhileLocked) {
  LockFile file = open_lock(base_ / "pid.lock");
  ASSERT_TRUE(file.try_lock(4096, 1));
  ASSERT_TRUE(file.rewrite("123456\r\n"));
  ASSERT_TRUE(file.rewrite("42\r\n"));
  EXPECT_EQ(testing::slurp(base_ / "pid.lock"), "42\r\n");
}

TEST_F(LockTest, AnotherProcessHoldsTheLockUntilItEnds) {
  const std::string lock = path_string(base_ / "x.lock");
  const std::string ready = path_string(base_ / "ready");
  const std::string release = path_string(base_ / "release");
  std::thread child([&] {
    testing::run_program(testing::helper_path("store", "store_helper"), {"hold-lock", lock, ready, release});
  });
  // The child renames its answer into place; under Wine a read may meet the file while the
  // rename is still settling and find nothing, so the wait is for the answer itself.
  ASSERT_TRUE(testing::wait_until([&] { return !testing::slurp(ready).empty(); }));
  EXPECT_EQ(testing::slurp(ready), "locked");
  LockFile mine = open_lock(lock);
  EXPECT_FALSE(mine.try_lock(0, 1));
  testing::spit(release, "");
  // The child ends without unlocking; the system drops its lock.
  EXPECT_TRUE(mine.lock(0, 1, std::chrono::seconds(30)));
  child.join();
}

}  // namespace
}  // namespace vellora::platform
