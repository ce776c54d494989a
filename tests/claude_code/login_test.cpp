// The hidden browser sign-in against a scripted `claude auth login --claudeai`.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "claude_code/claude_login.h"
#include "claude_code/claude_processes.h"
#include "claude_code/standins.h"
#include "store/paths.h"

using namespace vellora;
using namespace vellora::testing;
using nlohmann::json;

namespace {

const std::string LOGIN = "claude auth login --claudeai";
const std::string ADDRESS = "https://claude.ai/oauth/authorize?code=true&client_id=abc&state=xyz";

class SignIn : public StandIns {
 protected:
  void SetUp() override {
    StandIns::SetUp();
    tool("claude");
  }
  std::string pid_file(const std::string& name) { return platform::path_string(root / "standin" / (name + ".pid")); }
  int pid_of(const std::string& name) {
    std::string text = slurp(platform::to_path(pid_file(name)));
    return text.empty() ? 0 : std::stoi(text);
  }
  bool finishes(const Login& login) {
    return wait_until([&] { return login.finished(); }, std::chrono::seconds(60));
  }
  // Waits until the watch has looked twice more: one whole look began after the caller's
  // change, so what it did not do it will not do on its own.
  void looked_again(const Login& login) {
    const std::size_t seen = login.looks();
    ASSERT_TRUE(wait_until([&] { return login.looks() >= seen + 2 || login.finished(); }, std::chrono::seconds(60)));
  }
  std::string signin_log() { return slurp(platform::to_path(logs_dir()) / "signin.log"); }
  // Steps that stay running as a sign-in waiting on the browser does, with a child of its own.
  json waits() {
    return json::array({{{"pid_file", pid_file("login")}},
                        {{"spawn", {platform::path_string(root / "bin" / ("claude" + suffix())), "child"}}},
                        {{"sleep", 300000}}});
  }
  static std::string suffix() { return platform::system_naming().executable_suffix; }
  static json nobody() { return {{"loggedIn", false}}; }
  static json account(const std::string& email) {
    return {{"loggedIn", true}, {"email", email}, {"authMethod", "claude.ai"}};
  }
  // The account status: `before` while the credentials file is as it was at the start,
  // `after` once it has changed.
  Login::StatusProbe probe_after(json after, json before = nobody()) {
    return [this, after, before, start = credentials_digest()] {
      probes++;
      return credentials_digest() == start ? before : after;
    };
  }
  std::atomic<int> changes{0};
  std::atomic<int> probes{0};
};

}  // namespace

TEST_F(SignIn, AddressCutBetweenReadsIsTakenWholeAndTheCodeReachesTheProcess) {
  script({{LOGIN, json::array({{{"out", "Opening browser to sign in...\nIf the browser didn't open, visit: " +
                                            ADDRESS.substr(0, 30)}},
                               {{"sleep", 300}},
                               {{"out", ADDRESS.substr(30) + "  \n"}},
                               {{"err", "Or this one: https://example.com/second\n"}},  // one stream with the rest
                               {{"out", "Paste code here if prompted > "}},
                               {{"read_line", true}},
                               {{"exit", 0}}})}});
  Login login([&] { changes++; }, std::nullopt, platform::system_clock(), probe_after(nobody()));
  EXPECT_FALSE(login.submit_code("early"));  // not started
  ASSERT_EQ(login.start(), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return login.url().has_value(); }));
  EXPECT_EQ(login.url(), ADDRESS);
  EXPECT_TRUE(login.started());
  EXPECT_FALSE(login.submit_code("   "));
  EXPECT_TRUE(login.submit_code("  abc-123#code  \n"));
  ASSERT_TRUE(finishes(login));
  EXPECT_EQ(login.succeeded(), true);
  EXPECT_FALSE(login.submit_code("late"));
  EXPECT_EQ(stdin_lines(), std::vector<std::string>{"abc-123#code"});
  EXPECT_EQ(calls(), std::vector<std::string>{LOGIN});
  // The prompt has no line break: it is recorded once the output ends.
  EXPECT_EQ(login.output(),
            (std::vector<std::string>{"Opening browser to sign in...", "If the browser didn't open, visit: " + ADDRESS,
                                      "Or this one: https://example.com/second", "Paste code here if prompted >"}));
  EXPECT_GE(changes.load(), 2);  // started and the address (maybe together), then finished
  std::string log = signin_log();
  EXPECT_NE(log.find("output: If the browser didn't open, visit: " + ADDRESS), std::string::npos) << log;
  EXPECT_NE(log.find("finished: succeeded=True cancelled=False exit=0"), std::string::npos) << log;
  EXPECT_EQ(log.find("abc-123"), std::string::npos) << "the code is never logged";
}

TEST_F(SignIn, OutcomeComesFromTheExitAndTheAccountNeverFromTheWords) {
  const std::string creds = credentials_path();
  struct Case {
    const char* what;
    json steps;
    json status_after;  // what the account status says once the file has changed
    bool success;
    bool status_unreadable = false;  // every look at the account status throws
  } cases[] = {
      {"exit 0, no credentials change", prints("Login successful.\n"), nobody(), true},
      {"exit 1, no credentials change", prints("Login successful.\n", "", 1), nobody(), false},
      {"credentials written for a new account, then exit 1",
       json::array({{{"out", "x\n"}}, {{"write", creds}, {"text", "{\"t\":1}"}}, {{"sleep", 1500}}, {{"exit", 1}}}),
       account("ann@example.com"), true},
      {"credentials written, nobody signed in, then exit 1",
       json::array({{{"out", "x\n"}}, {{"write", creds}, {"text", "{\"t\":1}"}}, {{"sleep", 1500}}, {{"exit", 1}}}),
       nobody(), false},
      {"status unreadable, exit 0", prints("Login successful.\n"), nobody(), true, true},
      {"credentials written, status unreadable, then exit 1",
       json::array({{{"out", "x\n"}}, {{"write", creds}, {"text", "{\"t\":1}"}}, {{"sleep", 1500}}, {{"exit", 1}}}),
       account("ann@example.com"), false, true},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    std::filesystem::remove(platform::to_path(creds), ec);
    script({{LOGIN, c.steps}});
    Login::StatusProbe probe = probe_after(c.status_after);
    if (c.status_unreadable) probe = []() -> json { throw std::runtime_error("no thread could be made"); };
    Login login([&] { changes++; }, std::nullopt, platform::system_clock(), probe);
    ASSERT_EQ(login.start(), std::nullopt) << c.what;
    ASSERT_TRUE(finishes(login)) << c.what;
    EXPECT_EQ(login.succeeded(), c.success) << c.what;
  }
}

TEST_F(SignIn, AChangedFileEndsAProcessThatStaysOnlyWhenTheAccountNamesANewSignIn) {
  const std::string creds = credentials_path();
  struct Case {
    const char* what;
    json change;
    json status_after;
    bool signs_in;
  } cases[] = {
      {"written for another account",
       {{"write", creds}, {"text", "{\"token\":\"new\"}"}},
       account("bob@example.com"),
       true},
      {"token refreshed for the same account",
       {{"write", creds}, {"text", "{\"token\":\"refreshed\"}"}},
       account("ann@example.com"),
       false},
      {"removed by a sign-out elsewhere", {{"remove", creds}}, nobody(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(platform::to_path(creds).parent_path());
    spit(platform::to_path(creds), "{\"token\":\"old\"}");
    script({{LOGIN, json::array({{{"out", "Visit " + ADDRESS + "\n"}},
                                 {{"sleep", 500}},
                                 c.change,
                                 {{"pid_file", pid_file("login")}},
                                 {{"spawn", {platform::path_string(root / "bin" / ("claude" + suffix())), "child"}}},
                                 {{"sleep", 300000}}})},
            {"claude child", json::array({{{"pid_file", pid_file("child")}}, {{"sleep", 300000}}})}});
    for (const char* name : {"login", "child"}) std::filesystem::remove(platform::to_path(pid_file(name)));
    platform::ManualClock clock;
    // Signed in as Ann when the run begins.
    Login login(nullptr, std::nullopt, clock, probe_after(c.status_after, account("ann@example.com")));
    ASSERT_EQ(login.start(), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return pid_of("child") != 0 && probes > 1; }, std::chrono::seconds(60)));
    if (c.signs_in) {
      // The grace runs from the moment the new sign-in was seen.
      ASSERT_TRUE(wait_until(
          [&] {
            clock.advance(std::chrono::seconds(1));
            return login.finished();
          },
          std::chrono::seconds(60)));
      EXPECT_EQ(login.succeeded(), true);
    } else {
      clock.advance(LOGIN_EXIT_GRACE * 10);
      looked_again(login);
      EXPECT_FALSE(login.finished()) << "no sign-in: the run goes on waiting for the browser";
      login.cancel();
      ASSERT_TRUE(finishes(login));
      EXPECT_EQ(login.succeeded(), false);
    }
    // The whole tree was stopped, the child it started included.
    EXPECT_TRUE(wait_for_pids_exit({pid_of("login"), pid_of("child")}, std::chrono::seconds(60)).empty());
  }
}

TEST_F(SignIn, SilenceIsStoppedAfterTheStartTimeOut) {
  script({{LOGIN, waits()}, {"claude child", json::array({{{"sleep", 300000}}})}});
  platform::ManualClock clock;
  Login login([&] { changes++; }, std::nullopt, clock, probe_after(nobody()));
  ASSERT_EQ(login.start(), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pid_of("login") != 0; }, std::chrono::seconds(60)));
  clock.advance(LOGIN_START_TIMEOUT - std::chrono::seconds(1));
  looked_again(login);
  EXPECT_FALSE(login.finished());
  clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(finishes(login));
  EXPECT_EQ(login.succeeded(), false);
  EXPECT_FALSE(login.started());
  EXPECT_TRUE(wait_for_pids_exit({pid_of("login")}, std::chrono::seconds(60)).empty());
  EXPECT_EQ(changes.load(), 1);
}

TEST_F(SignIn, CancelBeforeApprovalLeavesTheCredentialsAsTheyWere) {
  const std::string creds = credentials_path();
  std::filesystem::create_directories(platform::to_path(creds).parent_path());
  const std::string old = "{\"claudeAiOauth\":{\"accessToken\":\"kept\"}}\n";
  spit(platform::to_path(creds), old);
  json steps = waits();
  steps.insert(steps.begin(), json{{"out", "Visit " + ADDRESS + "\n"}});
  script({{LOGIN, steps}, {"claude child", json::array({{{"sleep", 300000}}})}});
  Login login(
      [&] {
        changes++;
        throw std::runtime_error("the window has gone");
      },
      std::nullopt, platform::system_clock(), probe_after(nobody()));
  ASSERT_EQ(login.start(), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return login.url().has_value() && pid_of("login") != 0; }));
  login.cancel();
  ASSERT_TRUE(finishes(login));
  EXPECT_EQ(login.succeeded(), false);
  EXPECT_TRUE(login.cancelled());
  EXPECT_EQ(slurp(platform::to_path(creds)), old);
  EXPECT_TRUE(wait_for_pids_exit({pid_of("login")}, std::chrono::seconds(60)).empty());
  std::string log = signin_log();
  EXPECT_NE(log.find("finished: succeeded=False cancelled=True exit="), std::string::npos) << log;
  EXPECT_NE(log.find("on_change failed: std::runtime_error: the window has gone"), std::string::npos) << log;
}

TEST_F(SignIn, StartFailsWithASentenceWhenClaudeCodeCannotRun) {
  std::filesystem::remove(root / "bin" / ("claude" + suffix()));
  forget_detection();
  Login missing(nullptr);
  EXPECT_EQ(missing.start(), "Claude Code is not installed on this machine.");
  EXPECT_FALSE(missing.submit_code("abc"));

  Login broken(nullptr, std::vector<std::string>{platform::path_string(root / "no-such-program")});
  std::optional<std::string> error = broken.start();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("Could not run Claude Code: ", 0), 0u) << *error;
  EXPECT_FALSE(broken.finished());
}

TEST(SignInOutput, TheAddressIsTheFirstHttpsRunUpToWhiteSpace) {
  const std::string very_long = "https://" + std::string(200000, 'a');
  struct Case {
    std::string line;
    std::optional<std::string> address;
  } cases[] = {
      {"visit: " + ADDRESS + " to go on", ADDRESS},
      {ADDRESS + "\tand https://second.example", ADDRESS},
      {"https:// is not one, https://a.b is", "https://a.b"},
      {"https://", std::nullopt},
      {"http://plain.example and HTTPS://UPPER.example", std::nullopt},
      {"xhttps://a", "https://a"},
      {"https://\xC3\xA9t\xC3\xA9.example/\xE2\x80\x94", "https://\xC3\xA9t\xC3\xA9.example/\xE2\x80\x94"},
      {"no address", std::nullopt},
      // Far longer than any recursive matcher's stack allows.
      {very_long, very_long},
      {std::string(100000, 'h') + "https:/" + std::string(100000, ' '), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_sign_in_address(c.line), c.address) << c.line.substr(0, 60);
}

TEST(SignInOutput, LinesComeWholeFromAnySplitAndLongOnesAreCut) {
  const std::string output = "first\nsecond line\r\n\nthird";
  for (std::size_t cut = 0; cut <= output.size(); ++cut) {
    OutputLines lines;
    std::vector<std::string> got;
    const auto take = [&](std::string line) { got.push_back(std::move(line)); };
    lines.feed(output.substr(0, cut), take);
    lines.feed(output.substr(cut), take);
    got.push_back(lines.finish().value_or("<none>"));
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second line\r", "", "third"})) << cut;
  }
  OutputLines ended;
  ended.feed("a\n", [](std::string) {});
  EXPECT_EQ(ended.finish(), std::nullopt);

  // A line of megabytes in reads of 4,096 bytes: kept to the limit, the next line whole.
  OutputLines lines;
  std::vector<std::string> got;
  const std::string block(4096, 'x');
  for (int i = 0; i < 1024; ++i) lines.feed(block, [&](std::string line) { got.push_back(std::move(line)); });
  lines.feed("y\n" + ADDRESS + "\nz", [&](std::string line) { got.push_back(std::move(line)); });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::string(LOGIN_LINE_LIMIT, 'x'));
  EXPECT_EQ(got[1], ADDRESS);
  std::string unfinished(LOGIN_LINE_LIMIT + 10, 'w');
  lines.feed(unfinished, [&](std::string line) { got.push_back(std::move(line)); });
  EXPECT_EQ(lines.finish(), "z" + std::string(LOGIN_LINE_LIMIT - 1, 'w'));
}

TEST_F(SignIn, AnEndlessLineIsCutAndTheAddressAfterItFound) {
  script({{LOGIN, json::array({{{"out", "https://" + std::string(300000, 'q') + "\n"}},
                               {{"out", "visit: " + ADDRESS + "\n"}},
                               {{"exit", 0}}})}});
  Login login([&] { changes++; });
  ASSERT_EQ(login.start(), std::nullopt);
  ASSERT_TRUE(finishes(login));
  // The long line is kept to the limit and is the first address; the line after it is read whole.
  ASSERT_EQ(login.output().size(), 2u);
  EXPECT_EQ(login.output()[0].size(), LOGIN_LINE_LIMIT);
  EXPECT_EQ(login.output()[1], "visit: " + ADDRESS);
  EXPECT_EQ(login.url(), login.output()[0]);
}
