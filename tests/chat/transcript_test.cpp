#include "chat/transcript.h"

#include <gtest/gtest.h>

#include <tuple>

#include "chat_print.h"
#include "text/text_units.h"

namespace vellora::chat {
namespace {

std::string joined(const std::vector<chat::Run>& runs) {
  std::string s;
  for (const chat::Run& r : runs) s += r.text;
  return s;
}

TEST(Transcript, SpeakerTable) {
  EXPECT_EQ(speaker_info("Claude"), (SpeakerInfo{2, Kind::claude, "Claude"}));
  EXPECT_EQ(speaker_info("You, remotely"), (SpeakerInfo{3, Kind::you, "You, remotely"}));
  EXPECT_EQ(speaker_info("Claude (background thinking)"),
            (SpeakerInfo{4, Kind::thinking, "Claude is thinking (background)"}));
  EXPECT_EQ(speaker_info("Vellora update"), (SpeakerInfo{3, Kind::update, "Vellora update"}));
  EXPECT_EQ(speaker_info("Remote Control"), (SpeakerInfo{4, Kind::system, "Remote Control"}));
  // The table is in the order of its speakers, so a speaker finds its own row.
  for (std::size_t i = 0; i < SPEAKERS.size(); ++i) EXPECT_EQ(static_cast<std::size_t>(SPEAKERS[i].who), i);
  EXPECT_EQ(label_of(Who::tool_result_bg), "Tool result (background)");
  EXPECT_EQ(line_style(Kind::claude_bg), "line:claude");
  EXPECT_EQ(line_style(Kind::update), "line:you");
  EXPECT_EQ(line_style(Kind::error), "line:error");
  for (Kind k : {Kind::thinking, Kind::tool, Kind::tool_result, Kind::system}) EXPECT_EQ(line_style(k), "line:meta");
  // Markdown only for Claude's own words; everything else is shown as written.
  EXPECT_EQ(Message::make("Claude (thinking)", "**x**").rendered.text(), "x");
  EXPECT_EQ(Message::make("You", "**x**").rendered.text(), "**x**");
  EXPECT_EQ(Message::make("Tool result", "**x**").spoken(), "**x**");
}

TEST(Transcript, LayoutPositions) {
  Transcript t;
  const auto first = t.add("You", "hi");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (std::vector<chat::Run>{{"You", "line:you"}, {"\n", "plain"}, {"hi", "plain"}}));
  const auto second = t.add("Claude", "[hel](https://x.example)lo");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->front(), (chat::Run{"\n\n", "plain"}));
  EXPECT_EQ(t.placed(), (std::vector<Placed>{{0, 0, 6}, {1, 8, 20}}));
  ASSERT_EQ(t.links().size(), 1u);
  EXPECT_EQ(t.links()[0].start, 15);
  EXPECT_EQ(t.links()[0].end, 18);
  EXPECT_EQ(t.links()[0].message, 1u);
  EXPECT_EQ(t.length(), 20);
  // Appending and laying out give the same text.
  const std::string appended = joined(*first) + joined(*second);
  EXPECT_EQ(joined(t.layout()), appended);
  EXPECT_EQ(t.placed(), (std::vector<Placed>{{0, 0, 6}, {1, 8, 20}}));
  EXPECT_EQ(static_cast<Position>(utf16_units(appended)), t.length());
}

// A message rendered elsewhere (`prepare`) and taken by `add` leaves the transcript exactly
// as rendering it in `add` does: its runs, its place, its anchors and its spoken text.
TEST(Transcript, APreparedMessageIsPlacedAsIfRenderedHere) {
  struct Case {
    const char* what;
    std::string label, text;
    bool responses_only = false;
    bool first = false;  // the first message of the transcript: no separator before it
  };
  const std::string mixed =
      "# Title\r\n\r\nSome **bold** and `code`, [a link](https://a.example/x) and https://b.example.\r\n"
      "- one \xF0\x9F\x98\x80\n- two `c2`\n\n| h1 | h2 |\n|---|---|\n| x | [l](mailto:a@b.c) |\n\n"
      "```cpp\nint main() {}\n```\nafter\x01 the fence \xFF end";
  const std::vector<Case> cases = {
      {"a reply after another message", "Claude", mixed},
      {"the first message", "Claude", mixed, false, true},
      {"background thinking", "Claude (background thinking)", mixed},
      {"thinking hidden by the filter", "Claude (thinking)", mixed, true},
      {"a speaker whose messages are not markdown", "You", mixed},
      {"nothing to render", "Claude", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Transcript here, there;
    for (Transcript* t : {&here, &there}) {
      t->responses_only = c.responses_only;
      if (!c.first) t->add("You", "[not](https://a.link) `markdown`");
    }
    const auto made = here.add(c.label, c.text);
    Prepared ready = prepare(c.text);
    const std::string spoken = ready.spoken;
    const auto taken = there.add(c.label, std::move(ready));
    ASSERT_EQ(made.has_value(), taken.has_value());
    if (made) {
      EXPECT_EQ(*made, std::vector<chat::Run>(taken->begin(), taken->end()));
    }
    const Message& a = here.messages().back();
    const Message& b = there.messages().back();
    EXPECT_EQ(std::tie(a.speaker, a.text, a.level, a.kind, a.display),
              std::tie(b.speaker, b.text, b.level, b.kind, b.display));
    EXPECT_EQ(a.rendered.runs, b.rendered.runs);
    EXPECT_EQ(a.rendered.links, b.rendered.links);
    EXPECT_EQ(a.rendered.code, b.rendered.code);
    EXPECT_EQ(a.rendered.items, b.rendered.items);
    EXPECT_EQ(a.rendered.length, b.rendered.length);
    if (chat::is_markdown_kind(a.kind)) {
      EXPECT_EQ(spoken, a.spoken());
    }
    EXPECT_EQ(here.placed(), there.placed());
    EXPECT_EQ(here.links(), there.links());
    EXPECT_EQ(here.code(), there.code());
    EXPECT_EQ(here.items(), there.items());
    EXPECT_EQ(here.length(), there.length());
    // Laid out again, both hold the same.
    EXPECT_EQ(here.layout(), there.layout());
    EXPECT_EQ(here.links(), there.links());
  }
}

TEST(Transcript, ARewriteChangesTheLatestMatchingMessageOnly) {
  Transcript t;
  t.add("System", "Model: Default.");
  t.add("You", "Model: Default.");
  t.add("System", "Model: Default.");
  t.add("Claude", "after");
  EXPECT_TRUE(t.rewrite("System", "Model: Default.", "Model: Opus 4.8."));
  ASSERT_EQ(t.messages().size(), 4u);
  EXPECT_EQ(t.messages()[0].text, "Model: Default.") << "an earlier one with the same text stays";
  EXPECT_EQ(t.messages()[1].text, "Model: Default.") << "another speaker's stays";
  EXPECT_EQ(t.messages()[2].text, "Model: Opus 4.8.");
  EXPECT_EQ(t.messages()[2].spoken(), "Model: Opus 4.8.");
  EXPECT_EQ(t.messages()[3].text, "after") << "the order is kept";
  const std::string shown = joined(t.layout());
  EXPECT_NE(shown.find("Model: Opus 4.8.\n\nClaude"), std::string::npos) << shown;
  EXPECT_FALSE(t.rewrite("System", "no such text", "x"));
  EXPECT_FALSE(t.rewrite("Claude", "Model: Default.", "x"));
}

TEST(Transcript, EmojiShiftLaterPositionsByTwo) {
  Transcript t;
  t.add("\xF0\x9F\x98\x80 bot", "x");  // a label outside the table, with an emoji
  t.add("Claude", "\xF0\x9F\x98\x80 `c`");
  // Speaker line 0..6, "\n", body "x" 7..8; separator 8..10; "Claude" 10..16, body 17..
  EXPECT_EQ(t.placed()[0].end, 8);
  EXPECT_EQ(t.placed()[1].start, 10);
  ASSERT_EQ(t.code().size(), 1u);
  EXPECT_EQ(t.code()[0].start, 17 + 3);
  EXPECT_EQ(t.length(), 17 + 4);
  EXPECT_EQ(t.matches("C"), (std::vector<Range>{{10, 11}, {20, 21}}));
}

TEST(Transcript, FiltersHideWorkingMessages) {
  Transcript t;
  t.responses_only = true;
  t.add("You", "q");
  const Position length = t.length();
  EXPECT_FALSE(t.add("Claude (tool)", "Read a.txt"));
  EXPECT_FALSE(t.add("Tool result", "contents"));
  EXPECT_FALSE(t.add("Claude (thinking)", "hmm [l](https://a.b)"));
  EXPECT_EQ(t.length(), length);
  EXPECT_EQ(t.placed().size(), 1u);
  EXPECT_TRUE(t.links().empty());
  EXPECT_TRUE(t.add("Claude", "a"));
  t.show_thinking = true;
  t.layout();
  EXPECT_EQ(t.placed().size(), 3u);  // thinking shown, tool and result still hidden
  t.responses_only = false;
  t.show_thinking = false;
  t.layout();
  EXPECT_EQ(t.placed().size(), 5u);  // with responses-only off, thinking shows whatever the switch
  EXPECT_EQ(t.links().size(), 1u);
  EXPECT_EQ(t.message_stops(), (std::vector<Stop>{{0, "You"},
                                                  {t.placed()[1].start, "Claude, tool request"},
                                                  {t.placed()[2].start, "Tool result"},
                                                  {t.placed()[3].start, "Claude is thinking"},
                                                  {t.placed()[4].start, "Claude"}}));
  EXPECT_EQ(t.message_stops(2), (std::vector<Stop>{{t.placed()[4].start, "Claude"}}));
}

TEST(Transcript, ExtendThenLayoutAndClear) {
  Transcript t;
  t.extend({{"You", "a"}, {"Claude", "- x\n- y"}, {"Remote Control", "ended"}});
  EXPECT_TRUE(t.placed().empty());
  const std::vector<chat::Run> runs = t.layout();
  EXPECT_EQ(joined(runs), "You\na\n\nClaude\n\xE2\x80\xA2 x\n\xE2\x80\xA2 y\n\nRemote Control\nended");
  EXPECT_EQ(t.messages()[2].level, 4);
  EXPECT_EQ(runs[runs.size() - 3], (chat::Run{"Remote Control", "line:meta"}));
  EXPECT_EQ(t.item_stops(), (std::vector<Stop>{{14, "\xE2\x80\xA2 x"}, {18, "\xE2\x80\xA2 y"}}));
  EXPECT_EQ(t.item_stops(true), (std::vector<Stop>{{14, "\xE2\x80\xA2 x"}}));
  t.clear();
  EXPECT_TRUE(t.messages().empty());
  EXPECT_TRUE(t.items().empty());
  EXPECT_EQ(t.length(), 0);
  EXPECT_TRUE(t.layout().empty());
}

TEST(Transcript, NavigationQuestions) {
  Transcript empty;
  EXPECT_FALSE(empty.message_at(0));
  EXPECT_EQ(empty.start_of(3), 0);
  EXPECT_FALSE(empty.response_start());

  Transcript t;
  t.add("You", "hi");      // 0..6
  t.add("Claude", "yes");  // 8..18
  t.add("System", "x");    // 20..
  EXPECT_EQ(t.message_at(0), 0u);
  EXPECT_EQ(t.message_at(7), 0u);  // inside the separator: the earlier message
  EXPECT_EQ(t.message_at(8), 1u);
  EXPECT_EQ(t.message_at(9999), 2u);
  const std::vector<Stop> stops = t.message_stops();
  EXPECT_EQ(next_stop(stops, 8)->first, 20);
  EXPECT_EQ(previous_stop(stops, 8)->first, 0);
  EXPECT_FALSE(next_stop(stops, 20));
  EXPECT_FALSE(previous_stop(stops, 0));
  EXPECT_EQ(next_stop(stops, -1)->first, 0);
  EXPECT_EQ(previous_stop(t.matches("s"), 100)->second, 23);  // works on match lists too

  t.responses_only = true;
  t.add("Claude (tool)", "hidden");  // index 3, hidden
  EXPECT_EQ(t.start_of(3), 20);      // a hidden last message: the last shown one
  EXPECT_EQ(t.start_of(1), 8);
  t.layout();
  t.responses_only = false;
  t.layout();
  EXPECT_EQ(t.start_of(3), t.placed()[3].start);
}

TEST(Transcript, ResponseStart) {
  Transcript reply_then_thinking;
  reply_then_thinking.add("Claude", "a");
  reply_then_thinking.add("Claude (thinking)", "b");
  EXPECT_EQ(reply_then_thinking.response_start(), reply_then_thinking.placed()[1].start);

  Transcript thinking_then_reply;
  thinking_then_reply.add("Claude (background thinking)", "b");
  thinking_then_reply.add("Claude", "a");
  thinking_then_reply.add("You", "c");
  EXPECT_EQ(thinking_then_reply.response_start(), thinking_then_reply.placed()[1].start);

  Transcript background_only;
  background_only.add("Claude (background)", "a");
  background_only.add("System", "b");
  EXPECT_EQ(background_only.response_start(), background_only.placed()[1].start);
}

TEST(Transcript, SearchIsCaseFreeAndNeverCrossesLines) {
  Transcript t;
  t.add("You", "you and YOU");
  EXPECT_EQ(t.matches("you"), (std::vector<Range>{{0, 3}, {4, 7}, {12, 15}}));
  EXPECT_TRUE(t.matches("You\nyou").empty());  // speaker line into body
  EXPECT_TRUE(t.matches("").empty());
  t.add("Claude", "aaa");
  EXPECT_EQ(t.matches("aa"), (std::vector<Range>{{24, 26}}));  // no overlapping
  EXPECT_TRUE(t.matches("YOU\n\nClaude").empty());             // across messages

  // Case maps that change length do not shift what is found: the dotted capital I
  // lowers to two characters, the capital sharp s and the Kelvin sign fold to one.
  Transcript u;
  u.add("You",
        "\xC4\xB0stanbul \xE1\xBA\x9E \xE2\x84\xAA x STRA\xC3\x9F"
        "E \xF0\x90\x90\x80!");
  // Body starts at 4: I-dot 4, "stanbul" 5..12, space, sharp s 13, space, Kelvin 15,
  // space, x 17, space, STRASSE 19..25 (the sharp s is one), space, Deseret 26..28.
  EXPECT_EQ(u.matches("X"), (std::vector<Range>{{17, 18}}));
  EXPECT_EQ(u.matches("\xC3\x9F"), (std::vector<Range>{{13, 14}, {23, 24}}));
  EXPECT_EQ(u.matches("k"), (std::vector<Range>{{15, 16}}));
  EXPECT_EQ(u.matches("stra\xE1\xBA\x9E"
                      "e"),
            (std::vector<Range>{{19, 25}}));
  EXPECT_EQ(u.matches("\xF0\x90\x90\xA8!"), (std::vector<Range>{{26, 29}}));  // folded Deseret
  EXPECT_EQ(u.matches("\xC4\xB0stan"), (std::vector<Range>{{4, 9}}));
}

TEST(Transcript, AnchorsAtAPosition) {
  Transcript t;
  t.add("Claude", "`ab` x [l1](https://a.b)[l2](https://c.d)");
  // Body at 7: code "ab" 7..9, " x " 9..12, l1 12..14, l2 14..16.
  EXPECT_EQ(t.code_at(9)->item.text, "ab");  // just after the span
  EXPECT_EQ(t.code_at(7)->item.text, "ab");
  EXPECT_FALSE(t.code_at(10));
  EXPECT_EQ(t.link_at(14)->item.url, "https://c.d");  // inside l2 beats l1 ending there
  EXPECT_EQ(t.link_at(16)->item.url, "https://c.d");
  EXPECT_EQ(t.link_at(13)->item.url, "https://a.b");
  EXPECT_FALSE(t.link_at(11));
}

TEST(Transcript, ScopedAnchors) {
  Transcript t;
  t.add("Claude", "`one` and `two`");
  t.add("Claude", "no code here");
  const auto [latest, given] = scoped(t.code(), std::nullopt);
  EXPECT_FALSE(given);
  ASSERT_EQ(latest.size(), 2u);
  EXPECT_EQ(latest[1].item.text, "two");
  const auto [of_second, given2] = scoped(t.code(), 1u);
  EXPECT_TRUE(given2);
  EXPECT_TRUE(of_second.empty());
  Transcript none;
  EXPECT_EQ(scoped(none.links(), std::nullopt), (std::pair<std::vector<LinkAnchor>, bool>{{}, false}));
}

}  // namespace
}  // namespace vellora::chat
