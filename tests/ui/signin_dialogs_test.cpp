// The waiting and result dialogs opened for real on a scripted sign-in.
#include <algorithm>

#include "claude_code/claude_processes.h"
#include "ui/signin_fixture.h"

using namespace vellora;
using namespace vellora::testing;
using nlohmann::json;

namespace {

const std::vector<std::string> failed_buttons = {"Sign in using a &terminal", "&Close"};

std::vector<std::string> failure_text(const std::string& reason) {
  return {"Signing in did not finish. " + reason, std::string(TERMINAL_OFFER)};
}

}  // namespace

TEST_F(SignInDialogs, SignsInThroughTheBrowserAndGreetsTheAccount) {
  const std::string creds = credentials_path();
  script({{LOGIN, json::array(
                      {{{"out", "Opening browser to sign in...\nIf the browser didn't open, visit: " + ADDRESS + "\n"}},
                       {{"sleep", 300}},
                       {{"write", creds}, {"text", "{\"claudeAiOauth\":{\"accessToken\":\"new\"}}"}},
                       {{"exit", 0}}})},
          {STATUS, signed_in_status()}});
  std::vector<std::string> before, after;
  ui::SignInAnswer answer = run(
      [&](ui::SignInWaitingDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Sign in to Claude");
        EXPECT_EQ(wxWindow::FindFocus(), d.FindWindow(ui::ID_SIGNIN_CONTINUE));
        EXPECT_EQ(label(d, wxID_CANCEL), "&Later");
        before = {label(d, ui::ID_SIGNIN_CONTINUE), std::to_string(shown(d, ui::ID_SIGNIN_TERMINAL_INSTEAD)),
                  std::to_string(shown(d, ui::ID_SIGNIN_SHOWED_CODE)),
                  std::to_string(shown(d, ui::ID_SIGNIN_NO_BROWSER))};
        test::press_button(&d, ui::ID_SIGNIN_CONTINUE);
        after = {label(d, ui::ID_SIGNIN_CONTINUE), std::to_string(shown(d, ui::ID_SIGNIN_TERMINAL_INSTEAD)),
                 std::to_string(shown(d, ui::ID_SIGNIN_SHOWED_CODE)),
                 std::to_string(shown(d, ui::ID_SIGNIN_NO_BROWSER)), label(d, wxID_CANCEL)};
      },
      {}, "Next, choose where Claude works.", "Claude needs you to sign in.", "&Later");
  EXPECT_EQ(before, (std::vector<std::string>{"C&ontinue", "1", "0", "0"}));
  EXPECT_EQ(after, (std::vector<std::string>{std::string(WAITING_LABEL), "0", "1", "1", "Cancel"}));
  EXPECT_EQ(answer.first, SIGNED_IN);
  ASSERT_TRUE(answer.second.has_value());
  EXPECT_EQ((*answer.second)["email"], "ann@example.com");
  EXPECT_EQ(dialogs_shown, 2);
  EXPECT_EQ(seen.title, "Signed in");
  EXPECT_EQ(seen.paragraphs, (std::vector<std::string>{"You are signed in to Claude as ann@example.com.",
                                                       "Next, choose where Claude works."}));
  EXPECT_EQ(seen.buttons, std::vector<std::string>{"&OK"});
  EXPECT_EQ(seen.focused, "&OK");
  // One sign-in, confirmed last by Claude Code's account status (which the sign-in's own
  // watcher also reads as it begins).
  const std::vector<std::string> ran = calls();
  EXPECT_EQ(std::count(ran.begin(), ran.end(), LOGIN), 1);
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran.back(), STATUS);
}

TEST_F(SignInDialogs, AnUnfinishedSignInSaysWhyAndOffersTheTerminal) {
  struct Case {
    const char* name;
    json steps;            // the sign-in's; nothing: Claude Code is not installed
    json status;           // the account status's, when asked
    bool choose_terminal;  // in the result dialog, else Close
    std::string reason;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"stopped after printing", prints("Visit " + ADDRESS + "\n", "", 1), nullptr, false, std::string(STOPPED_REASON),
       std::string(FAILED)},
      {"printed nothing", prints("", "", 3), nullptr, false, std::string(NOT_STARTED_REASON), std::string(FAILED)},
      {"clean exit, not signed in", prints("Visit " + ADDRESS + "\n"), prints("{\"loggedIn\": false}\n"), false,
       std::string(NOT_SIGNED_IN_REASON), std::string(FAILED)},
      {"status fails", prints("Visit " + ADDRESS + "\n"), prints("", "Error: config unreadable\n", 1), false,
       std::string(NOT_SIGNED_IN_REASON), std::string(FAILED)},
      {"terminal chosen", prints("Visit " + ADDRESS + "\n", "", 1), nullptr, true, std::string(STOPPED_REASON),
       std::string(TERMINAL)},
      {"not installed", nullptr, nullptr, false, "Claude Code is not installed on this machine.", std::string(FAILED)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.steps.is_null()) {
      std::filesystem::remove(root / "bin" / ("claude" + std::string(platform::system_naming().executable_suffix)));
      forget_detection();
    }
    json steps = {{LOGIN, c.steps.is_null() ? prints("") : c.steps}};
    if (!c.status.is_null()) steps[STATUS] = c.status;
    script(steps);
    ui::SignInAnswer answer = run([](ui::SignInWaitingDialog& d) { test::press_button(&d, ui::ID_SIGNIN_CONTINUE); },
                                  [&](ui::SignInResultDialog& d) {
                                    if (c.choose_terminal) test::press_button(&d, ui::ID_SIGNIN_USE_TERMINAL);
                                  });
    EXPECT_EQ(answer.first, c.outcome);
    EXPECT_FALSE(answer.second.has_value());
    EXPECT_EQ(dialogs_shown, 2);
    EXPECT_EQ(seen.title, "Sign in did not finish");
    EXPECT_EQ(seen.paragraphs, failure_text(c.reason));
    EXPECT_EQ(seen.buttons, failed_buttons);
    EXPECT_EQ(seen.focused, "&Close");
  }
}

TEST_F(SignInDialogs, TheCodeFromTheWebsiteReachesTheSignIn) {
  script({{LOGIN, json::array({{{"out", "Visit " + ADDRESS + "\n"}},
                               {{"out", "Paste code here if prompted > "}},
                               {{"read_line", true}},
                               {{"exit", 0}}})},
          {STATUS, signed_in_status("")}});
  std::string code_label, focused;
  bool box_hidden_before = false;
  ui::SignInAnswer answer = run([&](ui::SignInWaitingDialog& d) {
    box_hidden_before = !shown(d, ui::ID_SIGNIN_CODE_BOX) && !shown(d, ui::ID_SIGNIN_CODE_LABEL);
    test::press_button(&d, ui::ID_SIGNIN_CONTINUE);
    when(
        d, [&] { return d.login().started(); },
        [&] {
          test::press_button(&d, ui::ID_SIGNIN_SHOWED_CODE);
          code_label = label(d, ui::ID_SIGNIN_CODE_LABEL);
          focused = wxWindow::FindFocus() == d.FindWindow(ui::ID_SIGNIN_CODE_BOX) ? "code box" : "elsewhere";
          press_enter_in_code_box(d, "   ");  // refused with the bell; nothing written
          press_enter_in_code_box(d, " abc-123#state ");
        });
  });
  EXPECT_TRUE(box_hidden_before);
  EXPECT_EQ(code_label, "&Paste the code from the website here, then press Enter.");
  EXPECT_EQ(focused, "code box");
  EXPECT_EQ(stdin_lines(), std::vector<std::string>{"abc-123#state"});
  EXPECT_EQ(answer.first, SIGNED_IN);
  EXPECT_EQ(seen.paragraphs, std::vector<std::string>{"You are signed in to Claude as your account."});
  EXPECT_EQ(signin_log().find("abc-123"), std::string::npos) << "the code is never logged";
}

TEST_F(SignInDialogs, BrowserDidNotOpenCopiesTheLinkOnceThereIsOne) {
  script({{LOGIN, json::array({{{"out", "Opening browser to sign in...\n"}},
                               {{"sleep", 1500}},
                               {{"out", "If the browser didn't open, visit: " + ADDRESS + "\n"}},
                               {{"read_line", true}},
                               {{"exit", 0}}})},
          {STATUS, signed_in_status()}});
  std::vector<std::string> steps;
  auto note = [&](ui::SignInWaitingDialog& d, const std::string& what) {
    steps.push_back(what + ": " + label(d, ui::ID_SIGNIN_NO_BROWSER) + " | box " +
                    (shown(d, ui::ID_SIGNIN_CODE_BOX) ? "shown" : "hidden"));
  };
  ui::SignInAnswer answer = run([&](ui::SignInWaitingDialog& d) {
    test::press_button(&d, ui::ID_SIGNIN_CONTINUE);
    test::press_button(&d, ui::ID_SIGNIN_NO_BROWSER);
    note(d, "no link");
    when(
        d, [&] { return d.login().url().has_value(); },
        [&] {
          clipboard_works = false;
          test::press_button(&d, ui::ID_SIGNIN_NO_BROWSER);
          note(d, "clipboard held");
          clipboard_works = true;
          test::press_button(&d, ui::ID_SIGNIN_NO_BROWSER);
          note(d, "copied");
          steps.push_back("label: " + label(d, ui::ID_SIGNIN_CODE_LABEL));
          steps.push_back(wxWindow::FindFocus() == d.FindWindow(ui::ID_SIGNIN_CODE_BOX) ? "focus in box"
                                                                                        : "focus elsewhere");
          press_enter_in_code_box(d, "xyz");
        });
  });
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "no link: " + std::string(NO_LINK_YET_LABEL) + " | box hidden",
                       "clipboard held: " + std::string(NO_CLIPBOARD_LABEL) + " | box hidden",
                       "copied: " + std::string(NO_CLIPBOARD_LABEL) + " | box shown",
                       "label: " + std::string(LINK_ON_CLIPBOARD),
                       "focus in box",
                   }));
  EXPECT_EQ(copied, (std::vector<std::string>{ADDRESS, ADDRESS}));
  EXPECT_EQ(stdin_lines(), std::vector<std::string>{"xyz"});
  EXPECT_EQ(answer.first, SIGNED_IN);
}

TEST_F(SignInDialogs, LeavingTheWaitingDialogStopsTheSignInAndKeepsTheCredentials) {
  struct Case {
    const char* name;
    bool continue_first;
    std::function<void(wxDialog&)> leave;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"Escape", true, [](wxDialog& d) { test::press_key(&d, WXK_ESCAPE); }, std::string(CANCELLED)},
      {"Cancel", true, [](wxDialog& d) { test::press_button(&d, wxID_CANCEL); }, std::string(CANCELLED)},
      {"close box", true, [](wxDialog& d) { d.Close(); }, std::string(CANCELLED)},
      {"Escape before Continue", false, [](wxDialog& d) { test::press_key(&d, WXK_ESCAPE); }, std::string(CANCELLED)},
      {"terminal instead", false, [](wxDialog& d) { test::press_button(&d, ui::ID_SIGNIN_TERMINAL_INSTEAD); },
       std::string(TERMINAL)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old = old_credentials();
    std::filesystem::remove(platform::to_path(pid_file("login")));
    clear_calls();
    script({{LOGIN, waits_for_browser()}});
    ui::SignInAnswer answer = run([&](ui::SignInWaitingDialog& d) {
      if (!c.continue_first) {
        c.leave(d);
        return;
      }
      test::press_button(&d, ui::ID_SIGNIN_CONTINUE);
      when(
          d, [&] { return d.login().url().has_value() && pid_of("login") != 0; }, [&] { c.leave(d); });
    });
    EXPECT_EQ(answer.first, c.outcome);
    EXPECT_FALSE(answer.second.has_value());
    EXPECT_EQ(dialogs_shown, 1) << "no result dialog";
    EXPECT_EQ(slurp(platform::to_path(credentials_path())), old);
    if (c.continue_first) {
      ASSERT_NE(pid_of("login"), 0);
      EXPECT_TRUE(wait_for_pids_exit({pid_of("login")}, std::chrono::seconds(60)).empty());
    } else {
      EXPECT_TRUE(calls().empty()) << "nothing starts before Continue";
    }
  }
}
