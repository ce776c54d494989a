#include "chat/markdown.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "chat_print.h"
#include "text/text_units.h"

namespace vellora::chat {
namespace {

using Runs = std::vector<chat::Run>;

chat::Run P(std::string t) { return {std::move(t), "plain"}; }
chat::Run B(std::string t) { return {std::move(t), "bold"}; }
chat::Run I(std::string t) { return {std::move(t), "italic"}; }
chat::Run C(std::string t) { return {std::move(t), "code"}; }

// Every rendering keeps its promises: neighbouring runs differ in style, the length is
// the text's UTF-16 length, and every record's text is what stands at its range.
void expect_consistent(const Rendered& r) {
  for (std::size_t i = 1; i < r.runs.size(); ++i) EXPECT_NE(r.runs[i - 1].style, r.runs[i].style);
  for (const chat::Run& run : r.runs) EXPECT_FALSE(run.text.empty());
  EXPECT_EQ(r.length, static_cast<Position>(utf16_units(r.text())));
  for (const Link& l : r.links) EXPECT_EQ(r.between(l.start, l.end), l.text);
  for (const Code& c : r.code) {
    if (!c.block) {
      EXPECT_EQ(r.between(c.start, c.end), c.text);
    }
  }
  for (const Item& i : r.items) EXPECT_EQ(r.between(i.start, i.end), i.text);
}

Rendered rendered(std::string_view md) {
  Rendered r = render(md);
  expect_consistent(r);
  return r;
}

TEST(Markdown, BlankMessagesRenderToNothing) {
  for (const char* md : {"", "\n\n\n", "   \n\t\n"}) {
    const Rendered r = rendered(md);
    EXPECT_TRUE(r.runs.empty()) << md;
    EXPECT_EQ(r.length, 0);
  }
  EXPECT_TRUE(render_plain("").runs.empty());
}

TEST(Markdown, LineStructure) {
  struct Case {
    const char* md;
    Runs runs;
  } cases[] = {
      {"# Title #", {B("Title")}},
      {"### Title", {B("Title")}},
      {"   ###### six", {B("six")}},
      {"####### seven", {P("####### seven")}},
      {"#x", {P("#x")}},
      {"# C# #", {B("C#")}},  // a "#" touching the word stays
      {"# `code` here", {C("code"), B(" here")}},
      {"a\nb\nc", {P("a\nb\nc")}},
      {"a\n\n\n\n\nb", {P("a\n\nb")}},
      {"\n\na\n\n", {P("a")}},
      {"text\n---", {P("text")}},
      {"a\n* * *\nb", {P("a\nb")}},
      {"a\n\n___\n\nb", {P("a\n\nb")}},
      {"  indented\n", {P("  indented")}},
  };
  for (const auto& c : cases) EXPECT_EQ(rendered(c.md).runs, c.runs) << c.md;
}

TEST(Markdown, CleaningLineEndsAndControlCharacters) {
  const Rendered r = render_plain(
      "a\r\nb\rc\x01\x1f\x7f"
      "d\te\n**f**");
  EXPECT_EQ(r.runs, (Runs{P("a\nb\ncd\te\n**f**")}));
  EXPECT_EQ(r.length, 14);
  EXPECT_EQ(render("x\r\n\r\ny").text(), "x\n\ny");
}

// Text is read many bytes at a time; each change cleaning makes, and each construct, is
// found wherever it stands against those stretches.
TEST(Markdown, CleaningAndConstructsAnywhereInALine) {
  const struct {
    const char* raw;
    const char* clean;
  } changes[] = {
      {"\r\n", "\n"},
      {"\r", "\n"},
      {"\x01", ""},
      {"\x1f", ""},
      {"\x7f", ""},
      {"\xFF", "\xEF\xBF\xBD"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\t", "\t"},
  };
  for (std::size_t k = 0; k < 34; ++k) {
    const std::string before(k, 'a'), after(33 - k, 'b');
    for (const auto& c : changes)
      EXPECT_EQ(render_plain(before + c.raw + after).text(), before + c.clean + after) << k << " " << c.raw;
    // Letters "h" that begin no address, then each construct, and "h" and "t" again.
    std::string lead;
    while (lead.size() < k) lead += "h h. hat ";
    lead.resize(k);
    const Rendered r = rendered(lead + " https://z.w `c` *i* **b** [l](https://x.y) __u__ [n](x) hhttp://q htt");
    EXPECT_EQ(r.runs, (Runs{P(lead + " https://z.w "), C("c"), P(" "), I("i"), P(" "), B("b"), P(" l "), B("u"),
                            P(" [n](x) hhttp://q htt")}))
        << k;
    ASSERT_EQ(r.links.size(), 2u) << k;
    EXPECT_EQ(r.links[0].url, "https://z.w");
    EXPECT_EQ(r.links[0].start, static_cast<Position>(k + 1));
  }
}

TEST(Markdown, ListsAndTheirFirstItems) {
  const Rendered r = rendered("- a\n- b\n\n- c\nplain\n- d");
  EXPECT_EQ(r.text(), "\xE2\x80\xA2 a\n\xE2\x80\xA2 b\n\n\xE2\x80\xA2 c\nplain\n\xE2\x80\xA2 d");
  ASSERT_EQ(r.items.size(), 4u);
  EXPECT_EQ(r.items[0], (Item{0, 3, "\xE2\x80\xA2 a", true}));
  EXPECT_FALSE(r.items[1].first);
  EXPECT_FALSE(r.items[2].first);  // a blank line does not end a list
  EXPECT_TRUE(r.items[3].first);   // an unindented paragraph line does
  EXPECT_EQ(r.items[3].text, "\xE2\x80\xA2 d");
}

TEST(Markdown, NumberedItemsKeepTheirMarksAndNestedBullets) {
  const Rendered r = rendered("1. one\n2) two\n  - sub *x*");
  EXPECT_EQ(r.text(), "1. one\n2) two\n  \xE2\x80\xA2 sub x");
  ASSERT_EQ(r.items.size(), 3u);
  EXPECT_EQ(r.items[0], (Item{0, 6, "1. one", true}));
  EXPECT_EQ(r.items[1], (Item{7, 13, "2) two", false}));
  EXPECT_EQ(r.items[2], (Item{16, 23, "\xE2\x80\xA2 sub x", false}));  // starts at the bullet
  EXPECT_EQ(r.runs.back(), I("x"));
  // An indented fence keeps the list going; an unindented one ends it.
  const Rendered kept = rendered("- a\n  ```\n  x\n  ```\n- b");
  ASSERT_EQ(kept.items.size(), 2u);
  EXPECT_FALSE(kept.items[1].first);
  const Rendered ended = rendered("- a\n```\nx\n```\n- b");
  ASSERT_EQ(ended.items.size(), 2u);
  EXPECT_TRUE(ended.items[1].first);
}

TEST(Markdown, FencedBlocks) {
  const Rendered r = rendered("Intro\n```python\nl1\nl2\n```\nafter");
  EXPECT_EQ(r.runs, (Runs{P("Intro\nCode, 2 lines:\n"), C("l1\nl2"), P("\nEnd of code\nafter")}));
  ASSERT_EQ(r.code.size(), 1u);
  EXPECT_EQ(r.code[0], (Code{6, 6 + 15 + 6 + 11, "l1\nl2", true}));
  EXPECT_EQ(r.between(r.code[0].start, r.code[0].end), "Code, 2 lines:\nl1\nl2\nEnd of code");

  const Rendered empty = rendered("```\n```");
  EXPECT_EQ(empty.runs, (Runs{P("Code, 0 lines:\nEnd of code")}));
  EXPECT_TRUE(empty.code.empty());
  EXPECT_EQ(rendered("```\nx").runs, (Runs{P("Code, 1 line:\n"), C("x"), P("\nEnd of code")}));  // never closed
  EXPECT_TRUE(rendered("```\n  \n```").code.empty());  // only white space records nothing

  // Four tildes are not closed by three, but are by five.
  EXPECT_EQ(rendered("~~~~\na\n~~~\nb\n~~~~~\nz").runs,
            (Runs{P("Code, 3 lines:\n"), C("a\n~~~\nb"), P("\nEnd of code\nz")}));
  // An indent of two removes two spaces from each body line, and no more.
  const Rendered indented = rendered("  ```\n    x\n y\n\tz\n  ```");
  EXPECT_EQ(indented.code[0].text, "  x\ny\n\tz");
  // Inline markdown inside a block is never read.
  EXPECT_EQ(rendered("```\n**a** [b](https://c)\n```").code[0].text, "**a** [b](https://c)");
  EXPECT_TRUE(rendered("```\n**a** [b](https://c)\n```").links.empty());
}

TEST(Markdown, Tables) {
  EXPECT_EQ(rendered("| A | B |\n|:--|---|\n| 1 | 2 |\n|   | 4 |").text(), "A: 1\nB: 2\n\nB: 4");
  EXPECT_EQ(rendered("| A | B |\n|---|---|").runs, Runs{});
  EXPECT_EQ(rendered("A | B\n--- | :---:\nx | **y** | extra\n\nafter").runs,
            (Runs{P("A: x\nB: "), B("y"), P("\nextra\n\nafter")}));
  EXPECT_EQ(rendered("| A | B |\n|---|---|\n| a \\| b | c |").text(), "A: a | b\nB: c");
  EXPECT_EQ(rendered("| A | |\n|---|---|\n| 1 | 2 |").text(), "A: 1\n2");  // no header: the cell alone
  EXPECT_EQ(rendered("a | b\nnot a delimiter").text(), "a | b\nnot a delimiter");
  EXPECT_EQ(rendered("- item\n| A |\n|---|\n| 1 |\n- next").items.back().first, true);  // a table ends a list
}

// A header is repeated before every cell of its column: the first row repeats it whole,
// later rows only its first HEADER_REPEAT_LIMIT code points, and once the headers repeated
// in a message add up to more than the message itself, cells stand alone, still in order.
TEST(Markdown, TablesBoundWhatTheyRepeat) {
  const std::string long_header = std::string(30, 'h') + " \xC3\xA9" + std::string(30, 'x');  // 62 code points
  const std::string cut = std::string(30, 'h') + " \xC3\xA9" + std::string(8, 'x') + "\xE2\x80\xA6";
  EXPECT_EQ(rendered("| " + long_header + " | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |").text(),
            long_header + ": 1\nB: 2\n\n" + cut + ": 3\nB: 4");
  const std::string at_limit(HEADER_REPEAT_LIMIT, 'k');
  EXPECT_EQ(rendered("| " + at_limit + " |\n|---|\n| 1 |\n| 2 |").text(), at_limit + ": 1\n\n" + at_limit + ": 2");

  // One long header over many one-letter rows.
  std::string md = "| " + std::string(100000, 'h') + " |\n|---|\n";
  const std::size_t rows = 20000;
  for (std::size_t i = 0; i < rows; ++i) md += "| " + std::string(1, static_cast<char>('a' + i % 26)) + " |\n";
  const std::string text = rendered(md).text();
  EXPECT_LE(text.size(), 2 * md.size() + HEADER_BUDGET_FLOOR);
  EXPECT_TRUE(text.starts_with(std::string(100000, 'h') + ": a\n\n"));
  EXPECT_TRUE(text.ends_with("\n\n" + std::string(1, static_cast<char>('a' + (rows - 1) % 26))));
  // Every cell is there, in order.
  std::string cells;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\n\n", at);
    if (end == std::string::npos) end = text.size();
    cells += text[end - 1];
    at = end + 2;
  }
  ASSERT_EQ(cells.size(), rows);
  for (std::size_t i = 0; i < rows; ++i) ASSERT_EQ(cells[i], static_cast<char>('a' + i % 26)) << i;
}

TEST(Markdown, InlineStyles) {
  struct Case {
    const char* md;
    Runs runs;
  } cases[] = {
      {"**bold *em* x**", {B("bold em x")}},
      {"__word__", {B("word")}},
      {"snake_case_name", {P("snake_case_name")}},
      {"a__b__c", {P("a__b__c")}},
      {"1*2*3", {P("1"), I("2"), P("3")}},
      {"a * b * c", {P("a * b * c")}},
      {"*it* and _it_", {I("it"), P(" and "), I("it")}},
      {"**a**", {B("a")}},
      {"** a**", {P("** a**")}},
      {"***a***", {B("*a"), P("*")}},
      {"_**x**_", {B("x")}},
      {"*a **b** c*", {P("*a "), B("b"), P(" c*")}},  // "*a *" ends in white space: no emphasis
      {"x `a*b*` y", {P("x "), C("a*b*"), P(" y")}},
      {"**`c`**", {C("c")}},
      {"``", {P("``")}},
      {"a\\*b\\*", {P("a\\"), I("b\\"), P("")}},  // backslashes stay visible
  };
  for (auto& c : cases) {
    c.runs.erase(std::remove_if(c.runs.begin(), c.runs.end(), [](const chat::Run& r) { return r.text.empty(); }),
                 c.runs.end());
    EXPECT_EQ(rendered(c.md).runs, c.runs) << c.md;
  }
  const Rendered span = rendered("x `a` ` ` y");
  ASSERT_EQ(span.code.size(), 1u);  // the white-space span is shown but not recorded
  EXPECT_EQ(span.code[0], (Code{2, 3, "a", false}));
}

TEST(Markdown, Links) {
  const Rendered label = rendered("See [**bold** label](https://x.example/a?b=1) now");
  EXPECT_EQ(label.runs, (Runs{P("See bold label now")}));
  ASSERT_EQ(label.links.size(), 1u);
  EXPECT_EQ(label.links[0], (Link{4, 14, "https://x.example/a?b=1", "bold label"}));

  EXPECT_EQ(rendered("**[a](mailto:x@y.z)**").links[0], (Link{0, 1, "mailto:x@y.z", "a"}));
  EXPECT_EQ(rendered("**[a](mailto:x@y.z)**").runs, (Runs{B("a")}));
  const Rendered other = rendered("[a](ftp://x) and [b](docs/c.md)");
  EXPECT_EQ(other.runs, (Runs{P("[a](ftp://x) and [b](docs/c.md)")}));
  EXPECT_TRUE(other.links.empty());
  EXPECT_TRUE(rendered("[a](https://)").links.empty());
  // Not a markdown link, but its address is a bare one.
  EXPECT_EQ(rendered("[a](https://x y)").links, (std::vector<Link>{{4, 13, "https://x", "https://x"}}));

  struct Bare {
    const char* md;
    const char* url;
    Position start;
  } bare[] = {
      {"(see https://a.example/c)", "https://a.example/c", 5},
      {"at https://a.example/c).", "https://a.example/c", 3},
      {"http://x.y/p?q=1, next", "http://x.y/p?q=1", 0},
      {"<https://a.b>", "https://a.b", 1},
      {"\"https://a.b/'x'\"", "https://a.b/'x", 1},
      {"\xF0\x9F\x98\x80 https://a.b", "https://a.b", 3},
  };
  for (const auto& b : bare) {
    const Rendered r = rendered(b.md);
    ASSERT_EQ(r.links.size(), 1u) << b.md;
    EXPECT_EQ(r.links[0].url, b.url);
    EXPECT_EQ(r.links[0].start, b.start);
  }
  for (const char* none : {"xhttps://a.b", "/https://a.b", "https://", "https://.", "ftp://a.b"})
    EXPECT_TRUE(rendered(none).links.empty()) << none;

  // Addresses that never close, before and around ones that do.
  struct Several {
    const char* md;
    std::vector<Link> links;
  } several[] = {
      {"[a](mailto:b [c](mailto:d)", {{13, 14, "mailto:d", "c"}}},
      {"[a](mailto:b[c](mailto:d) [e](mailto:f)", {{0, 1, "mailto:b[c](mailto:d", "a"}, {2, 3, "mailto:f", "e"}}},
      {"[a](mailto:b [c](mailto:d [e](mailto:f)", {{26, 27, "mailto:f", "e"}}},
      {"x](mailto:b [a](mailto:b) ](mailto:", {{12, 13, "mailto:b", "a"}}},
  };
  for (const auto& c : several) EXPECT_EQ(rendered(c.md).links, c.links) << c.md;
  EXPECT_TRUE(has_link_scheme("mailto:a@b"));
  EXPECT_FALSE(has_link_scheme("file:///c:/x"));
}

TEST(Markdown, PositionsAreUtf16Units) {
  const Rendered r = rendered("\xF0\x9F\x98\x80 **b**");
  EXPECT_EQ(r.length, 4);
  EXPECT_EQ(r.runs, (Runs{P("\xF0\x9F\x98\x80 "), B("b")}));
  EXPECT_EQ(r.between(3, 4), "b");
  // Every record after a character outside the BMP is two further on than its characters.
  const Rendered later = rendered("\xF0\x9F\x98\x80\xF0\x9F\x98\x80 `x` [l](https://a.b)\n- \xE4\xB8\xAD item");
  EXPECT_EQ(later.code[0], (Code{5, 6, "x", false}));
  EXPECT_EQ(later.links[0], (Link{7, 8, "https://a.b", "l"}));
  EXPECT_EQ(later.items[0].start, 9);
  EXPECT_EQ(later.items[0].end, 9 + 2 + 1 + 5);
  EXPECT_EQ(block_label(1), "Code, 1 line:");
  EXPECT_EQ(block_label(0), "Code, 0 lines:");
  EXPECT_EQ(speaker_line("you"), "line:you");
}

TEST(Markdown, WriteMergesRunsAndCountsUnits) {
  Rendered r;
  r.write("a");
  r.write("");
  r.write("\xC3\xA9", "plain");
  r.write("\xF0\x9F\x98\x80", "bold");
  r.write("c", "bold");
  EXPECT_EQ(r.runs, (Runs{P("a\xC3\xA9"), B("\xF0\x9F\x98\x80"
                                            "c")}));
  EXPECT_EQ(r.length, 5);
  EXPECT_EQ(r.between(1, 4), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(r.between(2, 99),
            "\xF0\x9F\x98\x80"
            "c");
}

// Outside text can nest without limit; the scanners hold no recursion on it and no
// failed opening scans ahead again, so these finish quickly and never exhaust the stack.
TEST(Markdown, DeepNestingAndHugeRepliesDoNotOverflow) {
  const std::size_t n = 100000;
  const std::vector<std::string> hostile = {
      std::string(n, '[') + "a" + std::string(n, ']'),
      std::string(n, '[') + "a](https://x" + std::string(n, ')'),
      std::string(n, '`'),
      std::string(n, '`') + "x" + std::string(n, '`'),
      std::string(n, '*') + "a" + std::string(n, '*'),
      std::string(n, '_') + "a" + std::string(n, '_'),
      [&] {
        std::string s;
        for (std::size_t i = 0; i < n / 4; ++i) s += "**_*";
        s += "x";
        for (std::size_t i = 0; i < n / 4; ++i) s += "*_**";
        return s;
      }(),
      [&] {
        std::string s;
        for (std::size_t i = 0; i < n / 8; ++i) s += "[**__x ";
        return s;
      }(),
      [&] {
        std::string s;
        for (std::size_t i = 0; i < n / 8; ++i) s += "__a __b ";
        return s;
      }(),
      [&] {
        std::string s;
        for (std::size_t i = 0; i < n / 10; ++i) s += "https://a";
        return s;
      }(),
      [&] {
        std::string s;
        for (std::size_t i = 0; i < n / 12; ++i) s += "[a](mailto:b";
        return s;
      }(),
      std::string(n, '#') + " x",
      std::string(n, ' ') + "- x",
      std::string(n, '|') + "\n|---|\n" + std::string(n, '|'),
      [&] {
        std::string s;
        for (std::size_t i = 0; i < n / 4; ++i) s += "```\n";
        return s;
      }(),
  };
  for (const auto& md : hostile) {
    const Rendered r = render(md);
    EXPECT_EQ(r.length, static_cast<Position>(utf16_units(r.text())));
  }
  // A reply of 10 MB in one piece, of every construct.
  std::string big;
  const std::string para =
      "# Head\nSome **bold** and *italic* text with `code` and [a link](https://example.com/x) "
      "and https://bare.example/y, \xF0\x9F\x98\x80 emoji.\n- item one\n- item two\n"
      "| A | B |\n|---|---|\n| 1 | 2 |\n```cpp\nint x = 1;\n```\n\n";
  while (big.size() < 10u * 1024 * 1024) big += para;
  const Rendered r = render(big);
  EXPECT_EQ(r.length, static_cast<Position>(utf16_units(r.text())));
  EXPECT_EQ(r.links.size(), 2 * (big.size() / para.size()));
}

}  // namespace
}  // namespace vellora::chat
