#include "chat/render_ahead.h"

#include <gtest/gtest.h>

#include <string>

#include "chat_print.h"

namespace vellora::chat {
namespace {

// Markdown of at least `bytes` bytes, told apart by `tag`.
std::string long_reply(std::size_t bytes, const std::string& tag) {
  std::string text = "# " + tag + "\n";
  for (int i = 0; text.size() < bytes; ++i)
    text += "Line " + std::to_string(i) + " with **bold**, `code` and https://example.com/" + std::to_string(i) + "\n";
  return text;
}

TEST(RenderedAhead, HoldsLongMessagesRenderedUntilTheirTextIsTaken) {
  RenderedAhead ahead;
  const std::string reply = long_reply(RENDER_AHEAD_FROM, "reply");
  // A short message is left to the GUI thread.
  const std::string short_one = reply.substr(0, RENDER_AHEAD_FROM - 1);
  ahead.put(short_one);
  EXPECT_EQ(ahead.held(), 0u);
  EXPECT_FALSE(ahead.take(short_one));

  ahead.put(reply);
  ahead.put(reply);
  EXPECT_EQ(ahead.held(), 2u);
  // Only the same text is taken: one that differs in its last byte is not.
  std::string other = reply;
  other.back() = 'x';
  EXPECT_FALSE(ahead.take(other));
  auto taken = ahead.take(reply);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->text, reply);
  const Rendered here = render(reply);
  EXPECT_EQ(taken->rendered.runs, here.runs);
  EXPECT_EQ(taken->rendered.links, here.links);
  EXPECT_EQ(taken->spoken, here.text());
  EXPECT_EQ(taken->links.size(), here.links.size());
  EXPECT_EQ(ahead.held(), 1u);
  EXPECT_TRUE(ahead.take(reply));
  EXPECT_FALSE(ahead.take(reply));
  EXPECT_EQ(ahead.taken(), 2u);
}

TEST(RenderedAhead, AMessageNeverTakenGivesWayToLaterOnes) {
  RenderedAhead ahead;
  std::vector<std::string> replies;
  for (std::size_t i = 0; i <= RENDER_AHEAD_HELD; ++i) {
    replies.push_back(long_reply(RENDER_AHEAD_FROM, "reply " + std::to_string(i)));
    ahead.put(replies.back());
  }
  EXPECT_EQ(ahead.held(), RENDER_AHEAD_HELD);
  EXPECT_FALSE(ahead.take(replies.front()));
  // The rest come out in any order asked.
  for (std::size_t i = replies.size() - 1; i > 0; --i) EXPECT_TRUE(ahead.take(replies[i])) << i;
  EXPECT_EQ(ahead.held(), 0u);
}

}  // namespace
}  // namespace vellora::chat
