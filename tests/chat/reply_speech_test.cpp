#include "chat/reply_speech.h"

#include <gtest/gtest.h>

#include "text/text_units.h"

namespace vellora::chat {
namespace {

using Pieces = std::vector<std::string>;

TEST(ReplySpeech, ChunksPackWholeParagraphsThenSmallerUnits) {
  struct Case {
    const char* text;
    std::size_t limit;
    Pieces pieces;
  } cases[] = {
      {" \n\t ", 10, {}},
      {"aaaa\n\nbbbb\n\n\ncc", 10, {"aaaa\n\nbbbb", "cc"}},
      {"word\n\nsevench\nsixchr", 10, {"word", "sevench", "sixchr"}},
      {"aaaaaaaaaaaaaaaaaaaaaaaaa", 10, {"aaaaaaaaaa", "aaaaaaaaaa", "aaaaa"}},
      {"First one. Second one? Third one!", 14, {"First one.", "Second one?", "Third one!"}},
      {"aa bb cc dd ee ff", 8, {"aa bb cc", "dd ee ff"}},
      {"a\n \t\n\nb", 1, {"a", "b"}},  // blank lines holding white space are one break
      {"  lead and trail  ", 100, {"lead and trail"}},
      {"x.\n\ny", 100, {"x.\n\ny"}},
  };
  for (const auto& c : cases) EXPECT_EQ(chunks(c.text, c.limit), c.pieces) << c.text;
}

TEST(ReplySpeech, ChunkLimitIsCountedInCodePoints) {
  const std::string exact(2000, 'x');
  EXPECT_EQ(chunks(exact), Pieces{exact});
  EXPECT_EQ(chunks(exact + "x").size(), 2u);
  // 1,500 emoji (3,000 UTF-16 units, 6,000 bytes) still make one piece, and a hard cut
  // never splits a character.
  std::string emoji;
  for (int i = 0; i < 1500; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_EQ(chunks(emoji), Pieces{emoji});
  const Pieces cut = chunks(emoji, 7);
  ASSERT_EQ(cut.size(), 215u);
  EXPECT_EQ(code_points(cut[0]), 7u);
  EXPECT_EQ(cut[0], valid_utf8(cut[0]));
  EXPECT_EQ(code_points(cut.back()), 1500u % 7);
}

TEST(ReplySpeech, ChunksNeverExceedTheLimitAndKeepEveryWord) {
  std::string text;
  for (int p = 0; p < 60; ++p) {
    for (int s = 0; s < (p % 7) + 1; ++s)
      text += "Sentence number " + std::to_string(s) + " of paragraph " + std::to_string(p) + ". ";
    text += p % 5 == 0 ? "\n" : "\n\n";
  }
  const Pieces pieces = chunks(text, 120);
  std::string words_in, words_out;
  for (const auto& p : pieces) {
    EXPECT_LE(code_points(p), 120u);
    words_out += p + " ";
  }
  auto words = [](const std::string& s) {
    std::string out;
    bool gap = false;
    for (char c : s) {
      if (c == ' ' || c == '\n') {
        gap = true;
        continue;
      }
      if (gap && !out.empty()) out += ' ';
      gap = false;
      out += c;
    }
    return out;
  };
  EXPECT_EQ(words(words_out), words(text));
}

TEST(ReplySpeech, MarkdownToSpeech) {
  struct Case {
    const char* md;
    const char* spoken;
  } cases[] = {
      {"This is **strong** and `code`.", "This is strong and code."},
      {"__under__ and _em_ and snake_case_name", "under and em and snake_case_name"},
      {"# Heading\n## Second", "Heading\nSecond"},
      {"1. first\n2) second\n+ plus", "first\n2) second\n+ plus"},
      {"- one\n- two", "one\ntwo"},
      {"text\n\n- bullet", "text\nbullet"},  // the blank line before a bullet goes with it
      {"```python\nprint(1)\n```\nafter", "print(1)\n\nafter"},
      {"See [the docs](https://x.example/d) now", "See the docs now"},
      {"[local](docs/a.md)", "[local](docs/a.md)"},
      {"[a](http://b [c](http://d) [[e](https://f)", "[a](http://b c [e"},
      {"[a](http://b[c](http://d) [e](http://f)", "a e"},
      {"[[[x]]](http://y) [z](http://w", "[[[x]]](http://y) [z](http://w"},
      {"[[x](http://y)", "[x"},
      {"above\n---\nbelow", "above\n\nbelow"},
      {"a\n***\n", "a\n"},
      {"| a | b |\n> quote", "| a | b |\n> quote"},
      {"* spaced words *", " spaced words "},
      {"####### seven", "####### seven"},
      {"#tag", "#tag"},
  };
  for (const auto& c : cases) EXPECT_EQ(markdown_to_speech(c.md), c.spoken) << c.md;
}

TEST(ReplySpeech, MarkdownToSpeechOnHostileTextFinishes) {
  const std::size_t n = 100000;
  for (const std::string& s :
       {std::string(n, '['), std::string(n, '[') + "a](http://x", std::string(n, '[') + std::string(n, ']'),
        std::string(n, '`'), std::string(n, '*'), std::string(n, '_'), std::string(n, '\n') + "x", std::string(n, '#'),
        [&] {
          std::string t;
          for (std::size_t i = 0; i < n / 4; ++i) t += "```x";
          return t;
        }(),
        [&] {
          std::string t;
          for (std::size_t i = 0; i < n / 12; ++i) t += "[a](http://b";
          return t;
        }()}) {
    const std::string out = markdown_to_speech(s);
    EXPECT_LE(out.size(), s.size());
  }
}

}  // namespace
}  // namespace vellora::chat
