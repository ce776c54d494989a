// Role words, one-line text and case folding.
#include "selfdrive/uia_words.h"

#include <gtest/gtest.h>

namespace vellora::selfdrive {
namespace {

TEST(RoleWords, KnownTypesHaveTheirWordsOthersReadControl) {
  struct Case {
    int type;
    const char* word;
  } cases[] = {
      {50000, "button"},   {50002, "checkbox"}, {50005, "link"},      {50021, "toolbar"},
      {50030, "document"}, {50040, "app bar"},  {50037, "title bar"}, {50014, "control"},  // scroll bar
      {50022, "control"},                                                                  // tool tip
      {50038, "control"},                                                                  // separator
      {0, "control"},
  };
  for (const auto& c : cases) EXPECT_EQ(role_word(c.type), c.word) << c.type;
  EXPECT_EQ(role_word_or(50014, "part"), "part");
}

TEST(RoleWords, DocumentsAreNumberedButNotActionable) {
  EXPECT_TRUE(numbered_type(50030));
  EXPECT_FALSE(actionable(50030));
  for (int type :
       {50000, 50002, 50003, 50004, 50005, 50007, 50011, 50013, 50015, 50016, 50018, 50019, 50024, 50029, 50031}) {
    EXPECT_TRUE(actionable(type)) << type;
  }
  for (int type : {50006, 50008, 50020, 50026, 50032, 50033}) EXPECT_FALSE(numbered_type(type)) << type;
}

TEST(ToggleWords, CheckablesAreCheckedOthersOnOrOff) {
  struct Case {
    const char* role;
    int state;
    const char* word;
  } cases[] = {
      {"checkbox", 0, "not checked"}, {"checkbox", 1, "checked"}, {"menu item", 2, "partly checked"},
      {"button", 0, "off"},           {"button", 1, "on"},        {"button", 2, "partly set"},
      {"toggle switch", 1, "on"},
  };
  for (const auto& c : cases) EXPECT_EQ(toggle_word(c.role, c.state), c.word) << c.role << " " << c.state;
}

TEST(OneLine, OnlyLineBreaksAreFolded) {
  struct Case {
    const char* what;
    std::string in;
    int limit;
    std::string out;
  } cases[] = {
      {"a break becomes one space", "Saved\nto disk", 0, "Saved to disk"},
      {"spaces and tabs before a break go with it", "Saved \t \r\n  \n\tto disk", 0, "Saved to disk"},
      {"a tab inside a line stays", "a\tb  c", 0, "a\tb  c"},
      {"the ends are trimmed", "  \n hello \n ", 0, "hello"},
      {"Unicode separators are breaks",
       "one\u2028two\u2029three\u0085four\x1e"
       "five",
       0, "one two three four five"},
      {"a vertical tab and form feed", "a\vb\fc", 0, "a b c"},
      {"cut after the limit with a mark", "abcdefgh", 5, "abcde..."},
      {"a text at the limit is not cut", "abcde", 5, "abcde"},
      {"the cut counts characters, not bytes", "\u00e9\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9..."},
      {"empty", "", 10, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(one_line(c.in, c.limit), c.out) << c.what;
}

TEST(FoldCase, FoldsLatinGreekAndCyrillic) {
  EXPECT_EQ(fold_case("SearchBox"), "searchbox");
  EXPECT_EQ(fold_case("STRASSE"), fold_case("stra\u00dfe"));
  EXPECT_EQ(fold_case("\u00c9T\u00c9"), "\u00e9t\u00e9");
  EXPECT_EQ(fold_case("\u0141\u00d3D\u0179"), "\u0142\u00f3d\u017a");
  EXPECT_EQ(fold_case("\u039f\u0394\u039f\u03a3"), fold_case("\u03bf\u03b4\u03bf\u03c2"));
  EXPECT_EQ(fold_case("\u0424\u0410\u0419\u041b \u0401"), "\u0444\u0430\u0439\u043b \u0451");
  EXPECT_EQ(fold_case("123 & ?"), "123 & ?");
}

}  // namespace
}  // namespace vellora::selfdrive
