// The Claude Code keeper over a scripted window and scripted probes: the daily check, the
// asked check's answers, the installation report, the install offer and outcomes, and the
// reassurance every 20 seconds on a clock the test moves.
#include <gtest/gtest.h>

#include <deque>

#include "store/settings.h"
#include "store/store_fixture.h"
#include "window_logic/claude_updates.h"

using namespace vellora;

namespace {

class ScriptedProbes : public ClaudeCodeProbes {
 public:
  CheckFindings found;
  InstallFindings installed;
  std::pair<bool, std::string> updated{true, ""};
  bool policy_loosens = true;
  std::vector<std::string> runs;

  CheckFindings check() override {
    runs.push_back("check");
    return found;
  }
  CheckFindings quick_check() override {
    runs.push_back("quick check");
    return found;
  }
  InstallFindings install() override {
    runs.push_back("install");
    return installed;
  }
  std::string installation_report() override {
    runs.push_back("report");
    return "Claude Code installation report.";
  }
  std::pair<bool, std::string> update() override {
    runs.push_back("update");
    return updated;
  }
  bool loosen_script_policy() override {
    runs.push_back("loosen policy");
    return policy_loosens;
  }
};

class ScriptedWindow : public UpdatesHost {
 public:
  bool engine = true;
  bool owed = false;
  std::deque<bool> answers;  // to ask(), in order; a missing answer is No
  double mono = 1000, epoch = 2'000'000'000;
  std::vector<std::string> events;
  std::deque<std::function<void()>> background;
  std::function<void()> timer;
  int timer_ms = 0;

  void run_background() {
    while (!background.empty()) {
      auto work = std::move(background.front());
      background.pop_front();
      work();
    }
  }
  // Moves the clock on by whole reassurance periods, firing the timer at each.
  void pass(double seconds) {
    double left = seconds;
    while (timer && left >= timer_ms / 1000.0) {
      left -= timer_ms / 1000.0;
      mono += timer_ms / 1000.0;
      auto fire = std::move(timer);
      timer = nullptr;
      fire();
    }
    mono += left;
  }

  bool has_engine() const override { return engine; }
  void notify(const std::string& text, const std::string& speaker) override { events.push_back(speaker + ": " + text); }
  void announce(const std::string& text) override { events.push_back("spoken: " + text); }
  void set_status(const std::string& text) override { events.push_back("status " + text); }
  void show_state() override { events.push_back("state"); }
  void focus_last() override {}
  void focus_input() override { events.push_back("focus input"); }
  void show_welcome() override { events.push_back("welcome"); }
  void build_engine() override {
    events.push_back("engine built");
    engine = true;
  }
  bool onboarding_needed() const override { return owed; }
  void set_onboarding_active(bool active) override { events.push_back("onboarding active " + std::to_string(active)); }
  void start_onboarding() override { events.push_back("onboarding started"); }
  void in_background(std::function<std::function<void()>()> work) override {
    background.push_back([work] {
      if (auto then = work()) then();
    });
  }
  void start_timer(int ms, std::function<void()> fire) override {
    timer_ms = ms;
    timer = std::move(fire);
  }
  double monotonic_now() const override { return mono; }
  double epoch_now() const override { return epoch; }
  bool ask(const std::string& title, const std::string& text, const std::string& yes, const std::string& no) override {
    events.push_back("ask [" + title + "] " + text + " [" + yes + "|" + no + "]");
    bool answer = !answers.empty() && answers.front();
    if (!answers.empty()) answers.pop_front();
    return answer;
  }
  void message(const std::string& title, const std::string& text, bool error) override {
    events.push_back(std::string(error ? "error [" : "message [") + title + "] " + text);
  }
};

class ClaudeUpdatesTest : public vellora::testing::WorkingFolderTest {
 protected:
  bool said(const std::string& event) const {
    return std::find(window.events.begin(), window.events.end(), event) != window.events.end();
  }
  bool said_starting(const std::string& start) const {
    return std::any_of(window.events.begin(), window.events.end(),
                       [&](const std::string& e) { return e.rfind(start, 0) == 0; });
  }
  ScriptedWindow window;
  ScriptedProbes probes;
  ClaudeUpdates updates{window, probes};
};

CheckFindings findings(std::optional<std::string> installed, std::string status,
                       std::optional<std::string> method = std::string("npm"),
                       std::optional<std::string> latest = std::nullopt) {
  CheckFindings f;
  f.installed = std::move(installed);
  f.status = std::move(status);
  f.method = std::move(method);
  f.latest = std::move(latest);
  return f;
}

const std::string SYSTEM = "System: ";

}  // namespace

TEST_F(ClaudeUpdatesTest, TheDailyCheckRunsOnceADayForAllWindowsAndSpeaksOnlyOfAnUpdate) {
  // A window without an engine never runs it.
  window.engine = false;
  updates.maybe_auto_check();
  EXPECT_TRUE(window.background.empty());
  window.engine = true;

  // A native install: the time is saved, nothing is said.
  probes.found = findings("2.1.9", "self_updating", std::nullopt);
  updates.maybe_auto_check();
  window.run_background();
  EXPECT_EQ(load_setting(LAST_UPDATE_CHECK), static_cast<long long>(window.epoch));
  EXPECT_TRUE(window.events.empty());

  // A second window the same day skips it.
  window.epoch += 3600;
  updates.maybe_auto_check();
  EXPECT_TRUE(window.background.empty());

  // A day later an update is found and told, nothing opening.
  window.epoch += DAILY_CHECK_SECONDS;
  probes.found = findings("2.1.9", "available", std::string("npm"), std::string("2.1.12"));
  updates.maybe_auto_check();
  window.run_background();
  EXPECT_EQ(window.events, std::vector<std::string>{
                               SYSTEM + "A Claude update is available. Installed 2.1.9, latest 2.1.12. To install it, "
                                        "choose Check for Claude Code updates from the Claude menu."});
  EXPECT_EQ(probes.runs, (std::vector<std::string>{"quick check", "quick check"}));
}

TEST_F(ClaudeUpdatesTest, TheAskedCheckAnswersEachFinding) {
  const std::string opening = SYSTEM +
                              "Checking for updates. This can take a couple of minutes, and nothing happens visibly "
                              "while it runs.";
  struct Case {
    const char* name;
    CheckFindings found;
    std::deque<bool> answers;
    std::vector<std::string> expect;  // events after the opening and the status line, in order
    std::vector<std::string> runs;
  };
  CheckFindings blocked;
  blocked.blocked_by_policy = true;
  blocked.policy = "Restricted";
  CheckFindings blocked_by_admin;
  blocked_by_admin.blocked_by_policy = true;
  CheckFindings failed;
  failed.failed = true;
  const std::string policy_report =
      SYSTEM +
      "Claude Code is installed but Windows is blocking it.\n\nPowerShell's execution policy is preventing Claude Code "
      "from running. To fix this, open PowerShell and run:\n\nSet-ExecutionPolicy -ExecutionPolicy RemoteSigned "
      "-Scope CurrentUser\n\nThen restart Vellora.";
  const std::string policy_question =
      "ask [Allow PowerShell scripts?] PowerShell's execution policy for your account is Restricted, which stops "
      "Claude Code from running.\n\nChange it to RemoteSigned for your account only? Scripts from the internet then "
      "still need a signature. [&Change it|&Leave it]";
  const std::string no_answer_tail =
      "\n\nThis usually means the check timed out, or the tool that installed Claude Code is not available on this "
      "PC. It does NOT mean you are up to date.\n\nUpdate Claude Code now anyway? [&Update now|&Not now]";
  const std::vector<Case> cases = {
      {"up to date",
       findings("2.1.9", "current"),
       {},
       {"state", SYSTEM + "Claude is up to date, version 2.1.9.", "focus input"},
       {"check"}},
      {"available, postponed",
       findings("2.1.9", "available", std::string("winget"), std::string("2.1.12")),
       {false},
       {"state",
        "ask [Install Claude update?] An update is available.\n\nInstalled: 2.1.9\nLatest: 2.1.12\n\nInstall it now? "
        "Your conversation is preserved and will continue automatically when the update finishes. [&Update now|&Not "
        "now]",
        SYSTEM + "Update postponed. You are still on version 2.1.9.", "focus input"},
       {"check"}},
      {"unknown names the version and offers the update anyway",
       findings("2.1.0", "unknown"),
       {false},
       {"state",
        "ask [Could not check for updates] Vellora could not find out whether a Claude update is available. You are "
        "on version 2.1.0." +
            no_answer_tail,
        "focus input"},
       {"check"}},
      {"the check raised: no version named",
       failed,
       {false},
       {"state",
        "ask [Could not check for updates] Vellora could not find out whether a Claude update is available." +
            no_answer_tail,
        "focus input"},
       {"check"}},
      {"native updates at once, without a question",
       findings("2.1.9", "self_updating", std::string("native")),
       {},
       {"state", SYSTEM + "Updating Claude Code. This can take a few minutes.", "status Updating Claude Code...",
        "state", SYSTEM + "Claude Code has been updated."},
       {"check", "update"}},
      {"not installed offers the install",
       findings(std::nullopt, "unknown", std::nullopt),
       {false},
       {"state", SYSTEM + "Claude Code does not appear to be installed on this PC.",
        "ask [Install Claude Code?] Claude Code is not installed on this PC. This app is a front-end for Claude Code "
        "and needs it to run.\n\nInstall Claude Code now? It downloads directly from Anthropic, needs no other "
        "software, and can take a few minutes. [&Install|&Not now]",
        "Not installed: Claude Code is not installed, so this window can't start a conversation yet. When you are "
        "ready, open the Claude menu and choose Check for Claude Code updates to install it.",
        "focus input"},
       {"check"}},
      {"blocked by a policy nobody chose: the report, then the offer, taken",
       blocked,
       {true},
       {"state", policy_report, policy_question,
        SYSTEM + "PowerShell's execution policy for your account is now RemoteSigned. Restart Vellora to use Claude "
                 "Code."},
       {"check", "loosen policy"}},
      {"blocked by a policy an administrator chose: the report alone",
       blocked_by_admin,
       {},
       {"state", policy_report},
       {"check"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.events.clear();
    probes.runs.clear();
    window.answers = c.answers;
    probes.found = c.found;
    updates.on_check();
    window.run_background();
    ASSERT_GE(window.events.size(), 2u);
    EXPECT_EQ(window.events[0], opening);
    EXPECT_EQ(window.events[1], "status Checking for Claude updates...");
    EXPECT_EQ(std::vector<std::string>(window.events.begin() + 2, window.events.end()), c.expect);
    EXPECT_EQ(probes.runs, c.runs);
    EXPECT_FALSE(updates.updating);
  }
}

TEST_F(ClaudeUpdatesTest, ASlowCheckIsReassuredEveryTwentySecondsUntilItEnds) {
  probes.found = findings("2.1.9", "current");
  updates.on_check();
  window.pass(45);
  window.run_background();
  window.pass(40);
  std::vector<std::string> spoken;
  for (const auto& e : window.events)
    if (e.rfind("spoken: ", 0) == 0) spoken.push_back(e);
  EXPECT_EQ(spoken, (std::vector<std::string>{"spoken: Still checking. 20 seconds so far.",
                                              "spoken: Still checking. 40 seconds so far."}));
  EXPECT_FALSE(updates.probe_running());
}

TEST_F(ClaudeUpdatesTest, TheInstallSaysHowItWentAndStartsSetupWhenOwed) {
  struct Case {
    const char* name;
    InstallFindings found;
    bool owed;
    std::vector<std::string> after;  // the events after the install's opening lines
  };
  InstallFindings with_version{true, "done", false, std::nullopt, std::string("2.1.9")};
  InstallFindings without_version{true, "done", false, std::nullopt, std::string("")};
  InstallFindings not_visible{true, "done", false, std::nullopt, std::nullopt};
  const std::string long_output = std::string(500, 'x') + " The remote name could not be resolved.";
  InstallFindings failed{false, "  " + long_output + "\n", false, std::nullopt, std::nullopt};
  const std::vector<Case> cases = {
      {"installed with a version, setup owed",
       with_version,
       true,
       {"welcome", "onboarding active 1", "engine built", "status Starting Claude...",
        "message [Claude installed] Claude Code 2.1.9 is installed. Starting it now, you can begin as soon as it is "
        "ready.",
        "focus input", "onboarding started"}},
      {"installed, version unreadable, nothing owed",
       without_version,
       false,
       {"welcome", "onboarding active 0", "engine built", "status Starting Claude...",
        "message [Claude installed] Claude Code is installed. Starting it now.", "focus input"}},
      {"installed but not visible here",
       not_visible,
       false,
       {"status Restart required",
        "message [Restart required] Claude Code was installed, but this app needs to be restarted to use it. Please "
        "close and reopen the app.",
        "focus input"}},
      {"failed",
       failed,
       false,
       {"status Install failed",
        "error [Install failed] Claude Code could not be installed automatically. You can install it yourself by "
        "opening PowerShell and running:\n\nwinget install --id Anthropic.ClaudeCode -e\n\nthen reopen this "
        "app.\n\nDetails: " +
            long_output.substr(long_output.size() - 400),
        "focus input"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.events.clear();
    window.engine = false;
    window.owed = c.owed;
    window.answers = {true};
    probes.installed = c.found;
    updates.prompt_install();
    EXPECT_TRUE(updates.updating);
    updates.on_check();  // while the install runs: nothing at all
    window.run_background();
    EXPECT_FALSE(updates.updating);
    ASSERT_GE(window.events.size(), 3u);
    EXPECT_EQ(window.events[1], SYSTEM +
                                    "Installing Claude Code now. This can take a few minutes. I'll let you know "
                                    "when it is ready.");
    EXPECT_EQ(window.events[2], "status Installing Claude Code...");
    EXPECT_EQ(std::vector<std::string>(window.events.begin() + 3, window.events.end()), c.after);
  }
}

TEST_F(ClaudeUpdatesTest, TheInstallationReportGoesIntoTheConversation) {
  updates.on_install_report();
  window.run_background();
  EXPECT_EQ(window.events,
            (std::vector<std::string>{SYSTEM + "Gathering the installation report. This can take a couple of minutes, "
                                               "and nothing happens visibly while it runs.",
                                      "status Checking the Claude Code install...", "state",
                                      SYSTEM + "Claude Code installation report."}));
}
