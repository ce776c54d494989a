// The sign-in dialogs' words and decisions.
#include <gtest/gtest.h>

#include "window_logic/dialogs/signin_dialogs.h"

using namespace vellora;
using nlohmann::json;

TEST(SignInText, ParagraphsSplitAtBlankLinesOnly) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"one", {"one"}},
      {"one\ntwo", {"one\ntwo"}},
      {"one\n\ntwo", {"one", "two"}},
      {"one\r\n\r\ntwo\r\n", {"one", "two"}},
      {"\n\none\n\n\n\ntwo\n\n", {"one", "two"}},
      {"one\n\n\ntwo", {"one", "two"}},
  };
  for (const Case& c : cases) EXPECT_EQ(paragraphs(c.text), c.expected) << json(c.text).dump();
}

TEST(SignInText, WaitingTextOpensWithTheIntroWhenGiven) {
  const std::vector<std::string> plain = paragraphs(waiting_text(""));
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0],
            "When you press Continue, your browser opens at the Claude sign-in page. Sign in there and approve access. "
            "Vellora comes back to the front by itself once you are signed in.");
  EXPECT_EQ(plain[1],
            "If the website shows a code instead, or the browser does not open, come back here: there is a button for "
            "each.");
  const std::vector<std::string> with_intro = paragraphs(waiting_text("Claude needs you to sign in."));
  ASSERT_EQ(with_intro.size(), 3u);
  EXPECT_EQ(with_intro[0], "Claude needs you to sign in.");
  EXPECT_EQ(std::vector<std::string>(with_intro.begin() + 1, with_intro.end()), plain);
}

TEST(SignInText, ResultMessages) {
  const std::string offer = std::string(TERMINAL_OFFER);
  struct Case {
    const char* name;
    std::string_view outcome;
    std::string reason;
    json account;
    std::string after;
    ResultMessage expected;
  };
  const std::vector<Case> cases = {
      {"email",
       SIGNED_IN,
       "",
       {{"loggedIn", true}, {"email", "ann@example.com"}},
       "",
       {"Signed in", "You are signed in to Claude as ann@example.com.", false}},
      {"no email",
       SIGNED_IN,
       "",
       {{"loggedIn", true}},
       "",
       {"Signed in", "You are signed in to Claude as your account.", false}},
      {"empty email",
       SIGNED_IN,
       "",
       {{"loggedIn", true}, {"email", ""}},
       "",
       {"Signed in", "You are signed in to Claude as your account.", false}},
      {"email not text",
       SIGNED_IN,
       "",
       {{"loggedIn", true}, {"email", nullptr}},
       "",
       {"Signed in", "You are signed in to Claude as your account.", false}},
      {"what happens next",
       SIGNED_IN,
       "",
       {{"loggedIn", true}, {"email", "a@b.c"}},
       "Next, choose a folder.",
       {"Signed in", "You are signed in to Claude as a@b.c.\n\nNext, choose a folder.", false}},
      {"not installed",
       FAILED,
       "Claude Code is not installed on this machine.",
       nullptr,
       "ignored",
       {"Sign in did not finish",
        "Signing in did not finish. Claude Code is not installed on this machine.\n\n" + offer, true}},
      {"stopped",
       FAILED,
       std::string(STOPPED_REASON),
       nullptr,
       "",
       {"Sign in did not finish",
        "Signing in did not finish. Claude Code stopped before the sign-in was approved.\n\n" + offer, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultMessage m = result_message(c.outcome, c.reason, c.account, c.after);
    EXPECT_EQ(m.title, c.expected.title);
    EXPECT_EQ(m.text, c.expected.text);
    EXPECT_EQ(m.offers_terminal, c.expected.offers_terminal);
  }
}

TEST(SignInText, OnlyLoggedInExactlyTrueConfirms) {
  struct Case {
    json status;
    bool confirms;
  };
  const std::vector<Case> cases = {
      {{{"loggedIn", true}, {"email", "a@b.c"}}, true},
      {{{"loggedIn", false}}, false},
      {{{"loggedIn", "true"}}, false},
      {{{"loggedIn", 1}}, false},
      {{{"email", "a@b.c"}}, false},
      {{{"error", "Claude Code is not installed on this machine."}}, false},
      {nullptr, false},
      {json::array({true}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(confirms_sign_in(c.status), c.confirms) << c.status.dump();
}

TEST(SignInText, ReasonsAndLogLines) {
  EXPECT_EQ(unfinished_reason(false), "Claude Code did not start the sign-in.");
  EXPECT_EQ(unfinished_reason(true), "Claude Code stopped before the sign-in was approved.");
  EXPECT_EQ(browser_window_line(1234, "Claude \"sign in\""), "browser window: 1234 \"Claude \\\"sign in\\\"\"");
  EXPECT_EQ(browser_window_line(0, std::nullopt), "browser window: never took the foreground");
  EXPECT_EQ(return_line(true, "Claude document"), "return to browser: page found=True, focus on Claude document");
  EXPECT_EQ(return_line(false, std::nullopt), "return to browser: page found=False, focus on unknown");
}
