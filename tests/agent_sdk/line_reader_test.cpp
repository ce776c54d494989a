// The line reader and the record parser: lines split across reads, caps, bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/line_reader.h"

using vellora::sdk::LineReader;
using vellora::sdk::parse_record;

namespace {

struct Collected {
  std::vector<std::string> lines;
  std::vector<std::size_t> overflows;
  LineReader reader{[this](std::string_view l) { lines.emplace_back(l); },
                    [this](std::size_t n) { overflows.push_back(n); }, 16};
};

}  // namespace

TEST(LineReader, ReassemblesLinesAcrossReads) {
  struct Case {
    const char* why;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"one line in one read", {"{\"a\":1}\n"}, {"{\"a\":1}"}},
      {"split inside a JSON string", {"{\"t\":\"he", "llo\"}\n"}, {"{\"t\":\"hello\"}"}},
      {"split right before the line break", {"abc", "\n"}, {"abc"}},
      {"several lines in one read", {"a\nb\nc\n"}, {"a", "b", "c"}},
      {"CRLF endings", {"a\r\nb\r", "\n"}, {"a", "b"}},
      {"blank lines dropped", {"\n  \n\t\r\nx\n"}, {"x"}},
      {"byte by byte", {"{", "\"", "k", "\"", ":", "1", "}", "\n"}, {"{\"k\":1}"}},
      {"a last line without a break is kept at the end", {"a\nlast"}, {"a", "last"}},
  };
  for (const auto& c : cases) {
    Collected col;
    for (const auto& chunk : c.chunks) col.reader.feed(chunk);
    col.reader.finish();
    EXPECT_EQ(col.lines, c.lines) << c.why;
    EXPECT_TRUE(col.overflows.empty()) << c.why;
  }
}

TEST(LineReader, DropsAnOverlongLineWholeAndReadsOn) {
  Collected col;  // cap of 16 bytes
  col.reader.feed("short\n");
  col.reader.feed("0123456789");
  col.reader.feed("0123456789");  // over the cap: the whole line goes
  col.reader.feed("0123456789\nafter\n");
  col.reader.feed(std::string(16, 'x') + "\n");  // exactly the cap is kept
  col.reader.finish();
  EXPECT_EQ(col.lines, (std::vector<std::string>{"short", "after", std::string(16, 'x')}));
  ASSERT_EQ(col.overflows.size(), 1u);
  EXPECT_EQ(col.overflows[0], 30u);
}

TEST(ParseRecord, AcceptsObjectsAndRejectsTheRest) {
  struct Case {
    std::string line;
    bool ok;
    const char* why;
  };
  const std::vector<Case> cases = {
      {R"({"type":"assistant"})", true, "a record"},
      {R"(  {"a":"}{]["})", true, "brackets inside a string do not count"},
      {R"({"a":"\"{{{{"})", true, "an escaped quote does not end the string"},
      {"[1,2]", false, "an array is not a record"},
      {"hello world", false, "plain text"},
      {"{\"a\":", false, "cut short"},
      {"{\"a\":1} trailing", false, "garbage after the record"},
      {std::string(300, '[') + std::string(300, ']'), false, "not an object"},
  };
  for (const auto& c : cases) {
    nlohmann::json out;
    std::string error;
    EXPECT_EQ(parse_record(c.line, out, error), c.ok) << c.why;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.why;
    }
  }
}

TEST(ParseRecord, LimitsNestingDepthWithoutRecursing) {
  auto nested = [](int depth) {
    std::string s = "{\"a\":";
    for (int i = 0; i < depth - 1; ++i) s += "[";
    s += "1";
    for (int i = 0; i < depth - 1; ++i) s += "]";
    return s + "}";
  };
  nlohmann::json out;
  std::string error;
  EXPECT_TRUE(parse_record(nested(256), out, error));
  EXPECT_FALSE(parse_record(nested(257), out, error));
  EXPECT_EQ(error, "nested too deeply");
  // A hostile line a million levels deep is turned away, not parsed.
  EXPECT_FALSE(parse_record(nested(1'000'000), out, error));
}
