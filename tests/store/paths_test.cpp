// The working folder: where it lies, the carry-over of the former folder, its subfolders.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "store/paths.h"
#include "store/settings.h"
#include "store/store_fixture.h"

namespace vellora {
namespace {

using platform::to_path;
using testing::set_env;
using PathsTest = testing::WorkingFolderTest;

TEST_F(PathsTest, WorkingFolderLiesUnderLocalAppData) {
  EXPECT_EQ(to_path(app_data_dir()), work());
  EXPECT_TRUE(std::filesystem::is_directory(work()));
  EXPECT_EQ(to_path(lock_dir()), work() / "locks");
  EXPECT_EQ(to_path(logs_dir()), work() / "logs");
  EXPECT_EQ(to_path(updates_dir()), work() / "updates");
  for (const char* sub : {"locks", "logs", "updates"}) EXPECT_TRUE(std::filesystem::is_directory(work() / sub));
  EXPECT_EQ(to_path(legacy_general_chat_dir()), work() / "general-chat");
  EXPECT_FALSE(std::filesystem::exists(work() / "general-chat"));
}

TEST_F(PathsTest, FoldersAreMadeAgainAfterBeingDeleted) {
  logs_dir();
  std::filesystem::remove_all(work());
  EXPECT_TRUE(std::filesystem::is_directory(to_path(logs_dir())));
}

TEST_F(PathsTest, EmptyLocalAppDataMeansTheHomeFolder) {
  const std::filesystem::path home = base_ / "home";
  std::filesystem::create_directories(home);
  set_env("LOCALAPPDATA", "");
  set_env("USERPROFILE", platform::path_string(home));
  set_env("HOME", platform::path_string(home));
  EXPECT_EQ(to_path(app_data_dir()), home / "Vellora");
}

TEST_F(PathsTest, FormerFolderIsCarriedOverWhenItIsTheOnlyOne) {
  std::filesystem::create_directories(base_ / "Corvantine" / "logs");
  testing::spit(base_ / "Corvantine" / "settings.json", "{\"theme\": \"dark\"}");
  EXPECT_EQ(load_setting("theme", "system"), "dark");
  EXPECT_FALSE(std::filesystem::exists(base_ / "Corvantine"));
  EXPECT_TRUE(std::filesystem::is_directory(work() / "logs"));
}

TEST_F(PathsTest, FormerFolderIsLeftAloneWhenBothExist) {
  std::filesystem::create_directories(base_ / "Corvantine");
  std::filesystem::create_directories(work());
  testing::spit(base_ / "Corvantine" / "settings.json", "{\"theme\": \"dark\"}");
  EXPECT_EQ(load_setting("theme", "system"), "system");
  EXPECT_TRUE(std::filesystem::exists(base_ / "Corvantine" / "settings.json"));
}

TEST_F(PathsTest, FolderThatCannotBeMadeIsRaised) {
  std::filesystem::create_directories(work());
  testing::spit(work() / "logs", "a file in the folder's place");
  EXPECT_THROW(logs_dir(), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace vellora
