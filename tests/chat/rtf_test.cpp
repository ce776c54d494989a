#include "chat/rtf.h"

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>

#include "chat/transcript.h"

namespace vellora::chat::rtf {
namespace {

const Colours PALETTE = {
    {"text", {1, 2, 3}}, {"claude", {10, 20, 30}}, {"you", {255, 128, 0}}, {"meta", {7, 8, 9}}, {"error", {200, 0, 0}}};

const std::string HEADER = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Segoe UI;}{\\f1 Consolas;}}";
const std::string COLOUR_TABLE =
    "{\\colortbl;\\red1\\green2\\blue3;\\red10\\green20\\blue30;\\red255\\green128\\blue0;"
    "\\red7\\green8\\blue9;\\red200\\green0\\blue0;}";

TEST(Rtf, Escapes) {
  struct Case {
    const char* text;
    const char* rtf;
  } cases[] = {
      {"a{b}c\\d", "a\\{b\\}c\\\\d"},
      {"l1\nl2\tx", "l1\\par l2\\tab x"},
      {"\xC3\xA9", "\\u233?"},
      {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},
      {"\xEF\xBF\xBF", "\\u-1?"},
      {"\xE4\xB8\xAD"
       "1",
       "\\u20013?1"},
      {"plain ASCII ~!@#$%^&*()", "plain ASCII ~!@#$%^&*()"},
      {"cr\r and \x01 pass through", "cr\r and \x01 pass through"},
      {"}{\\", "\\}\\{\\\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape(c.text), c.rtf) << c.text;
  // Plain text is copied many bytes at a time: each character that needs writing out is
  // found wherever it stands among them.
  const struct {
    const char* text;
    const char* rtf;
  } singles[] = {{"{", "\\{"},
                 {"}", "\\}"},
                 {"\\", "\\\\"},
                 {"\n", "\\par "},
                 {"\t", "\\tab "},
                 {"|", "|"},
                 {"~", "~"},
                 {"z", "z"},
                 {"\x7f", "\x7f"},
                 {"\x1f", "\x1f"},
                 {"\xC3\xA9", "\\u233?"},
                 {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"}};
  for (std::size_t k = 0; k < 18; ++k) {
    const std::string before(k, 'a'), after(17 - k, 'b');
    for (const auto& c : singles)
      EXPECT_EQ(escape(before + c.text + after + c.text), before + c.rtf + after + c.rtf) << k << " " << c.text;
  }
}

TEST(Rtf, WholeDocumentsWithAndWithoutColours) {
  EXPECT_EQ(document({}, "Segoe UI", 10.5, PALETTE), HEADER + COLOUR_TABLE + "\\f0\\cf1\\fs21 }");
  EXPECT_EQ(document({}, "Segoe UI", 9, std::nullopt), HEADER + "\\f0\\fs18 }");

  const std::vector<chat::Run> runs = {{"You", "line:you"}, {"\n", "plain"},    {"a{b}\\", "plain"}, {"bold", "bold"},
                                       {"it", "italic"},    {"l1\nl2", "code"}, {"x", "line:error"}};
  EXPECT_EQ(document(runs, "Segoe UI", 10, PALETTE),
            HEADER + COLOUR_TABLE +
                "\\f0\\cf1\\fs20 {\\b\\cf3 You}\\par a\\{b\\}\\\\{\\b bold}{\\i it}{\\f1 l1\\par l2}{\\b\\cf5 x}}");
  EXPECT_EQ(document(runs, "Segoe UI", 10, std::nullopt),
            HEADER + "\\f0\\fs20 {\\b You}\\par a\\{b\\}\\\\{\\b bold}{\\i it}{\\f1 l1\\par l2}{\\b x}}");
}

TEST(Rtf, SizesFacesAndMissingTones) {
  auto size_of = [](double points) {
    const std::string d = document({}, "F", points, std::nullopt);
    return d.substr(d.find("\\fs"));
  };
  EXPECT_EQ(size_of(10.5), "\\fs21 }");
  EXPECT_EQ(size_of(10.25), "\\fs20 }");  // 20.5 goes to the even neighbour
  EXPECT_EQ(size_of(10.75), "\\fs22 }");  // 21.5 likewise
  EXPECT_EQ(size_of(9), "\\fs18 }");
  EXPECT_NE(document({}, "Caf\xC3\xA9 {x}", 9, std::nullopt).find("{\\f0 Caf\\u233? \\{x\\};}"), std::string::npos);
  Colours partial = PALETTE;
  partial.erase("meta");
  EXPECT_THROW(document({}, "F", 9, partial), std::invalid_argument);
}

TEST(Rtf, TranscriptDocumentHasTheModelsPositions) {
  Transcript t;
  t.add("You", "caf\xC3\xA9 \xF0\x9F\x98\x80");
  t.add("Claude", "```\nl1\nl2\n```");
  const std::string doc = document(t, "Segoe UI", 10, PALETTE);
  // Each \par, \tab and \u control word is one position of the loaded text, every other
  // body character one: count them back out of the document.
  const std::string body = doc.substr(doc.find("\\fs20 ") + 6);
  long positions = 0;
  for (std::size_t i = 0; i + 1 < body.size(); ++i) {
    const char c = body[i];
    if (c == '{' || c == '}') continue;
    if (c != '\\') {
      ++positions;
      continue;
    }
    const char n = body[i + 1];
    if (n == '\\' || n == '{' || n == '}') {
      ++positions, ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < body.size() && std::isalpha(static_cast<unsigned char>(body[j]))) ++j;
    const std::string word = body.substr(i + 1, j - i - 1);
    if (word == "u") {
      while (body[j] == '-' || std::isdigit(static_cast<unsigned char>(body[j]))) ++j;
      ++j;  // the "?" fallback
      ++positions;
    } else {
      while (j < body.size() && std::isdigit(static_cast<unsigned char>(body[j]))) ++j;
      if (word == "par" || word == "tab") ++positions;
      if (body[j] == ' ') ++j;
    }
    i = j - 1;
  }
  EXPECT_EQ(positions, t.length());
  EXPECT_NE(doc.find("{\\f1 l1\\par l2}"), std::string::npos);
}

}  // namespace
}  // namespace vellora::chat::rtf
