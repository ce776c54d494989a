// Laying plain text out for listening: wrapping at spaces, and the blank lines around
// titles, paragraphs and lists.
#include <gtest/gtest.h>

#include "text/plain_text.h"

using namespace vellora;

TEST(PlainText, WrapsAtSpacesWithinTheWidth) {
  struct Case {
    const char* name;
    const char* text;
    const char* first;
    const char* rest;
    std::size_t width;
    const char* expected;
  };
  const Case cases[] = {
      {"fits on one line", "one two three", "", "", 20, "one two three\n"},
      {"exactly the width", "abcd efgh", "", "", 9, "abcd efgh\n"},
      {"one over the width", "abcd efghi", "", "", 9, "abcd\nefghi\n"},
      {"prefixes count in the width", "aa bb cc", "- ", "  ", 7, "- aa bb\n  cc\n"},
      {"a word wider than the line stands alone", "a abcdefghijkl b", "", "", 5, "a\nabcdefghijkl\nb\n"},
      {"runs of spaces collapse", "a   b", "", "", 10, "a b\n"},
      {"numbered step", "first second third", "1. ", "   ", 12, "1. first\n   second\n   third\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wrap_plain(c.text, c.first, c.rest, c.width), c.expected);
  }
}

TEST(PlainText, TitlesStandOutAndListItemsFollowEachOther) {
  PlainText doc;
  doc.title("FIRST").paragraph("One.").item("a").item("b", 1).paragraph("Two.");
  doc.step(1, "x").step(2, "y").section("OTHER\n\nInside.\n").title("LAST").item("c");
  EXPECT_EQ(doc.text(), "FIRST\n\nOne.\n\n- a\n  - b\n\nTwo.\n\n1. x\n2. y\n\n\nOTHER\n\nInside.\n\n\nLAST\n\n- c\n");
}
