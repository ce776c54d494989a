#include "conversation/file_mentions.h"

#include <gtest/gtest.h>

#include "text/windows_paths.h"

namespace vellora {
namespace {

using namespace file_mentions;

TEST(WindowsPaths, NormaliseAndRelate) {
  EXPECT_EQ(normalise_path("C:/a//b/./c/../d"), "C:\\a\\b\\d");
  EXPECT_EQ(normalise_path("C:\\..\\x"), "C:\\x");
  EXPECT_EQ(normalise_path("a/../../b"), "..\\b");
  EXPECT_EQ(normalise_path("//srv/share/x/../y"), "\\\\srv\\share\\y");
  EXPECT_EQ(normalise_path(""), ".");
  EXPECT_TRUE(is_absolute_path("d:\\x"));
  EXPECT_FALSE(is_absolute_path("\\x"));
  EXPECT_FALSE(is_absolute_path("x\\y"));
  EXPECT_EQ(absolute_path("sub\\f.txt", "C:\\proj"), "C:\\proj\\sub\\f.txt");
  EXPECT_EQ(absolute_path("\\other\\f.txt", "C:\\proj"), "C:\\other\\f.txt");
  EXPECT_EQ(relative_inside("c:\\PROJ\\Sub\\f.txt", "C:\\proj\\"), "Sub\\f.txt");
  EXPECT_EQ(relative_inside("C:\\proj", "C:\\proj"), std::nullopt);
  EXPECT_EQ(relative_inside("C:\\project\\f", "C:\\proj"), std::nullopt);
  EXPECT_EQ(relative_inside("D:\\proj\\f", "C:\\proj"), std::nullopt);
  EXPECT_EQ(relative_inside("\\\\SRV\\Share\\p\\f", "//srv/share/p"), "f");
  EXPECT_EQ(last_name("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(last_name("C:b.txt"), "b.txt");
}

TEST(FileMentions, Mentions) {
  struct Case {
    const char* path;
    const char* mention;
  } cases[] = {
      {"C:\\Users\\me\\proj\\src\\main.cpp", "@src\\main.cpp"},
      {"c:/users/ME/Proj/src/main.cpp", "@src\\main.cpp"},  // letter case and separators do not matter
      {"D:\\data\\x.csv", "@D:\\data\\x.csv"},
      {"C:\\Users\\me\\proj\\my docs\\a b.txt", "@\"my docs\\a b.txt\""},
      {"C:\\Users\\me\\other file.txt", "@\"C:\\Users\\me\\other file.txt\""},
      {"C:\\Users\\me\\proj", "@C:\\Users\\me\\proj"},  // the folder itself stays absolute
      {"C:\\Users\\me\\proj\\..\\proj2\\x", "@C:\\Users\\me\\proj2\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(mention(c.path, "C:\\Users\\me\\proj"), c.mention) << c.path;
}

TEST(FileMentions, AppendedToTheMessageBox) {
  const std::string folder = "C:\\p";
  const std::vector<std::string> two = {"C:\\p\\a.txt", "C:\\p\\b\\c.txt"};
  EXPECT_EQ(appended("", two, folder), "@a.txt @b\\c.txt ");
  EXPECT_EQ(appended("look at\n", two, folder), "look at\n@a.txt @b\\c.txt ");
  EXPECT_EQ(appended("look at", {"C:\\p\\a.txt"}, folder), "look at @a.txt ");
  EXPECT_EQ(appended("x", {}, folder), "x");
}

TEST(FileMentions, SearchResultsAndWords) {
  EXPECT_TRUE(is_folder("src/"));
  EXPECT_TRUE(is_folder("src\\"));
  EXPECT_FALSE(is_folder("src"));
  EXPECT_EQ(native("a/b/c/"), "a\\b\\c\\");
  EXPECT_EQ(row("README.md"), "README.md");
  EXPECT_EQ(row("src/ui/main.cpp"), "main.cpp, in src\\ui");
  EXPECT_EQ(row("src/ui/"), "ui folder, in src");
  EXPECT_EQ(row("docs/"), "docs folder");
  EXPECT_EQ(counted(0), "No matches.");
  EXPECT_EQ(counted(1), "1 match.");
  EXPECT_EQ(counted(2), "2 matches.");
  EXPECT_EQ(spoken({"C:\\p\\a.txt"}), "Inserted a.txt.");
  EXPECT_EQ(spoken({"C:\\p\\a.txt", "C:\\q\\b.png", "c.md"}), "Inserted 3 files: a.txt, b.png, c.md.");
}

}  // namespace
}  // namespace vellora
