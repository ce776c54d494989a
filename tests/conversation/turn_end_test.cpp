// Turn-end explanations: the first rule that applies answers.
#include <gtest/gtest.h>

#include "conversation/turn_end.h"

namespace vellora::turn_end {
namespace {

constexpr const char* TOO_LONG =
    "The conversation is too long for Claude to continue. Type /compact to shrink it, or start a new conversation.";
constexpr const char* AGAIN = " The turn stopped. Try sending your message again.";

TEST(TurnEnd, ExplainsEachEnding) {
  struct Case {
    std::optional<std::string> reason;
    bool is_error;
    std::optional<int> status;
    std::optional<std::string> sentence;
  };
  const std::string limiting = std::string("Claude's service is limiting requests right now.") + AGAIN;
  const std::string returned = std::string("Claude's service returned an error.") + AGAIN;
  const Case cases[] = {
      {"prompt_too_long", false, {}, TOO_LONG},
      {"blocking_limit", true, {}, TOO_LONG},
      {"rapid_refill_breaker", false, {}, TOO_LONG},
      {"image_error", false, {}, "Claude could not read an image in this turn, so it stopped."},
      {"model_error", true, {}, "The model returned an error, so the turn stopped."},
      {"malformed_tool_use_exhausted",
       false,
       {},
       "Claude kept asking for tools in a form that could not be run, so it gave up."},
      {"budget_exhausted", false, {}, "The turn ran out of its budget."},
      {"hook_stopped", false, {}, "A hook stopped Claude from continuing."},
      {"stop_hook_prevented", true, {}, "A hook stopped Claude from continuing."},
      {"max_turns", false, {}, "Claude reached the most steps allowed in one turn."},
      {"turn_setup_failed", false, {}, "The turn could not be started."},
      // The service's failure is described by its status, whatever the error flag says.
      {"api_error", true, 429, limiting},
      {"api_error", false, 529, std::string("Claude's service is overloaded right now.") + AGAIN},
      {"api_error", true, 503, std::string("Claude's service had a server error.") + AGAIN},
      {"api_error", true, 500, std::string("Claude's service had a server error.") + AGAIN},
      {"api_error", true, 400, returned},
      {"api_error", true, {}, returned},
      // Endings that need no comment stay quiet even when flagged as errors.
      {"completed", true, {}, {}},
      {"completed", false, {}, {}},
      {"aborted_streaming", true, {}, {}},
      {"aborted_tools", false, {}, {}},
      {"tool_deferred", true, {}, {}},
      {"background_requested", true, {}, {}},
      // Anything else: only an error gets the general sentence.
      {"something_new", false, {}, {}},
      {"something_new", true, 429, "The turn ended with an error."},
      {std::nullopt, true, {}, "The turn ended with an error."},
      {std::nullopt, false, {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(explain(c.reason, c.is_error, c.status), c.sentence)
        << c.reason.value_or("(none)") << " is_error=" << c.is_error;
}

TEST(TurnEnd, StoppedMeansTheUsersOwnStop) {
  EXPECT_TRUE(stopped(std::string("aborted_streaming")));
  EXPECT_TRUE(stopped(std::string("aborted_tools")));
  EXPECT_FALSE(stopped(std::string("completed")));
  EXPECT_FALSE(stopped(std::nullopt));
}

}  // namespace
}  // namespace vellora::turn_end
