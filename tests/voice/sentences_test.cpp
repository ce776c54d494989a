#include "voice/sentences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellora::voice {
namespace {

using Sentences = std::vector<std::string>;
const std::string NOTE(CODE_NOTE);

TEST(SentenceSplit, CutsAtSentenceEndsAndLineFeeds) {
  struct Case {
    const char* text;
    Sentences sentences;
  } cases[] = {
      {"First one. Second one.", {"First one.", "Second one."}},
      {"Really? Yes! Fine.", {"Really?", "Yes!", "Fine."}},
      {"Wait... what? ok", {"Wait...", "what?", "ok"}},
      // Abbreviations in any case, also straight after an opening parenthesis.
      {"See e.g. this one. Next", {"See e.g. this one.", "Next"}},
      {"Ask Dr. Smith and MR. Jones. Then go.", {"Ask Dr. Smith and MR. Jones.", "Then go."}},
      {"Some (E.G. apples) fall. Others I.e. not.", {"Some (E.G. apples) fall.", "Others I.e. not."}},
      {"Cats vs. dogs etc. and St. Ives, approx. 5 m. Done.",
       {"Cats vs. dogs etc. and St. Ives, approx. 5 m.", "Done."}},
      {"Ms. Mrs. Mr. ok. End", {"Ms. Mrs. Mr. ok.", "End"}},
      // Closing quotes and brackets stay with the sentence they close.
      {"He said \"stop.\" Then left.", {"He said \"stop.\"", "Then left."}},
      {"(Like this.) Next", {"(Like this.)", "Next"}},
      {"It was [done!] ok? 'Sure.'\tThen", {"It was [done!]", "ok?", "'Sure.'", "Then"}},
      {"Quoted.\"') Next", {"Quoted.\"')", "Next"}},
      // No white space after the stop: no boundary; the end of the text still ends a piece.
      {"Pi is 3.14 today", {"Pi is 3.14 today"}},
      {"Last one.", {"Last one."}},
      {"file.txt.gz is big. ok", {"file.txt.gz is big.", "ok"}},
      // Line feeds end a sentence; blank lines give nothing of their own.
      {"Line one\nLine two", {"Line one", "Line two"}},
      {"A\n\n\n\nB\n", {"A", "B"}},
      {"\n\n \n", {}},
      {"", {}},
      {" ** . -- ", {}},
      // Any white space counts, a no-break space too.
      {"One.\u00a0Two", {"One.", "Two"}},
      // Nothing is cleaned: markdown and addresses stay as they are.
      {"**Bold** text. See https://x.org/a.b now.", {"**Bold** text.", "See https://x.org/a.b now."}},
      {"  padded.   out  ", {"padded.", "out"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.text), c.sentences) << c.text;
}

TEST(SentenceSplit, CleanGivesTheWordsToSpeak) {
  struct Case {
    const char* text;
    const char* spoken;
  } cases[] = {
      {"# Title", "Title"},
      {"**Bold** and *italic* and `code`.", "Bold and italic and code."},
      {"Read [the guide](https://example.com/guide) first.", "Read the guide first."},
      {"Visit https://example.com/a?b=1 now", "Visit a link now"},
      {"Or http://x.y, or www.example.org.", "Or a link or a link"},
      {"(see https://x.y) ok", "(see a link ok"},
      {"  many \t  spaces\nand\n\nlines  ", "many spaces and lines"},
      {"no address: wwwx.org https:/", "no address: wwwx.org https:/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean(c.text), c.spoken) << c.text;
}

// Feeds `deltas` one at a time; each entry of `each` is what that feed must answer.
struct Stream {
  const char* name;
  std::vector<std::string> deltas;
  std::vector<Sentences> each;
  Sentences at_flush;
};

TEST(SentenceSplitter, AnswersEachSentenceAsItCompletes) {
  const Stream streams[] = {
      {"split word, then a stop at the end of a delta",
       {"Hello wor", "ld.", " How are you?"},
       {{}, {}, {"Hello world."}},
       {"How are you?"}},
      {"a fence split across deltas inside a block",
       {"Intro.\n```\ncode ``", "`\nAfter.\n"},
       {{"Intro."}, {NOTE, "After."}},
       {}},
      {"a fence split across deltas outside a block",
       {"Look ``", "`x = 1``", "` done."},
       {{}, {"Look"}, {NOTE}},
       {"done."}},
      {"a block that never closes", {"Look:\n```js\nlet x = 1;", " more."}, {{"Look:"}, {}}, {NOTE}},
      {"a block opened mid-line", {"Run this ```ls -l``` now."}, {{"Run this", NOTE}}, {"now."}},
      {"two blocks", {"A:\n```\n1\n```\nB:\n```\n2\n```\n"}, {{"A:", NOTE, "B:", NOTE}}, {}},
      {"characters of several bytes before a split fence",
       {"```\nz\u00e9\u00e9`", "`", "`\u00e9. Ok. "},
       {{}, {}, {NOTE, "\u00e9.", "Ok."}},
       {}},
      {"an address becomes words",
       {"Visit https://example.com/a.b?c=1 for more. Done"},
       {{"Visit a link for more."}},
       {"Done"}},
      {"markdown is gone", {"# Title\n**Bold** and *it*. Next"}, {{"Title", "Bold and it."}}, {"Next"}},
      {"a number is no boundary", {"It costs 3", ".5 dollars"}, {{}, {}}, {"It costs 3.5 dollars"}},
      {"blank lines and punctuation give nothing", {"\n\n", " - \n", "**"}, {{}, {}, {}}, {}},
      {"white space collapsed", {"  Lots   of\tspace.  "}, {{"Lots of space."}}, {}},
      {"an abbreviation across deltas", {"Ask Dr", ". Who. ", "Then"}, {{}, {"Ask Dr. Who."}, {}}, {"Then"}},
  };
  for (const auto& s : streams) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(s.deltas.size(), s.each.size());
    SentenceSplitter splitter;
    for (std::size_t i = 0; i < s.deltas.size(); ++i) EXPECT_EQ(splitter.feed(s.deltas[i]), s.each[i]) << "delta " << i;
    EXPECT_EQ(splitter.flush(), s.at_flush);
    EXPECT_EQ(splitter.flush(), Sentences{}) << "a second flush has nothing left";
  }
}

Sentences fed_whole(const std::vector<std::string>& deltas) {
  SentenceSplitter splitter;
  Sentences all;
  for (const auto& d : deltas) {
    for (auto& s : splitter.feed(d)) all.push_back(std::move(s));
  }
  for (auto& s : splitter.flush()) all.push_back(std::move(s));
  return all;
}

TEST(SentenceSplitter, CodeBlockGivesOneNoteWhereverTheDeltasFall) {
  const std::string reply = "Here is the fix:\n```python\nprint('a. b')\n# no. really\n```\nThat should work.";
  const Sentences expected = {"Here is the fix:", NOTE, "That should work."};
  for (std::size_t i = 0; i <= reply.size(); ++i) {
    for (std::size_t j = i; j <= reply.size(); ++j) {
      const Sentences got = fed_whole({reply.substr(0, i), reply.substr(i, j - i), reply.substr(j)});
      ASSERT_EQ(got, expected) << "cut at " << i << " and " << j;
    }
  }
  std::vector<std::string> one_by_one;
  for (char c : reply) one_by_one.emplace_back(1, c);
  EXPECT_EQ(fed_whole(one_by_one), expected);
}

TEST(SentenceSplitter, StreamedTextGivesTheSentencesOfTheWhole) {
  // Fed in pieces of any size, prose comes out as split() cuts the whole, cleaned.
  const std::string reply =
      "The build failed. It says \"missing header.\" (See e.g. line 4.)\nTry again? Yes!\n\nDone at 3.30 today.";
  Sentences expected;
  for (const auto& s : split(reply)) expected.push_back(clean(s));
  for (std::size_t size = 1; size <= 12; ++size) {
    std::vector<std::string> deltas;
    for (std::size_t i = 0; i < reply.size(); i += size) deltas.push_back(reply.substr(i, size));
    EXPECT_EQ(fed_whole(deltas), expected) << "pieces of " << size;
  }
}

TEST(SentenceSplitter, FlushStartsAfresh) {
  SentenceSplitter splitter;
  EXPECT_EQ(splitter.feed("Open ```\nunclosed"), Sentences{"Open"});
  EXPECT_EQ(splitter.flush(), Sentences{NOTE});
  EXPECT_EQ(splitter.feed("Spoken again. "), Sentences{"Spoken again."});
  EXPECT_EQ(splitter.feed("Half"), Sentences{});
  EXPECT_EQ(splitter.flush(), Sentences{"Half"});
}

}  // namespace
}  // namespace vellora::voice
