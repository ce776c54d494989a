// The Claude Code keeper over a scripted window and scripted probes: the daily check, the
// asked check's answers, the installation report, the install offer and outcomes, and the
// reassurance every 20 seconds on a clock the test moves.
#include <gtest/gtest.h>

#include <deque>

#include "store/settings.h"
#include "store/store_fixture.h"
#include "window_logic/scripted_update_tools.h"
#include "window_logic/updates/claude_updates.h"

using namespace vellora;

namespace {

// What a probe throws that is no std::exception.
struct NotAnException {};

class ScriptedProbes : public ClaudeCodeProbes {
 public:
  CheckFindings found;
  InstallFindings installed;
  bool policy_loosens = true;
  // Each probe throws instead of answering.
  bool raises = false;
  std::vector<std::string> runs;

  CheckFindings check() override {
    runs.push_back("check");
    if (raises) throw NotAnException{};
    return found;
  }
  CheckFindings quick_check() override {
    runs.push_back("quick check");
    return found;
  }
  InstallFindings install() override {
    runs.push_back("install");
    if (raises) throw NotAnException{};
    return installed;
  }
  std::string installation_report() override {
    runs.push_back("report");
    if (raises) throw NotAnException{};
    return "Claude Code installation report.";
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
  std::vector<std::string> workers;  // the names of the workers started, in order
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
  // As the window runs it: what the work throws goes to `failed`, in the exception's words.
  void in_background(const std::string& name, std::function<std::function<void()>()> work,
                     std::function<void(const std::string& why)> failed) override {
    workers.push_back(name);
    background.push_back([work, failed] {
      std::function<void()> then;
      try {
        then = work();
      } catch (const std::exception& e) {
        failed(e.what());
        return;
      } catch (...) {
        failed("an unknown failure");
        return;
      }
      if (then) then();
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
  void warn(const std::string& title, const std::string& text) override {
    events.push_back("warning [" + title + "] " + text);
  }

  std::string window_title = "Vellora 1: alpha";
  bool busy = false;
  std::optional<std::string> session = std::string("s-1");
  std::vector<std::shared_ptr<SiblingWindow>> sibling_windows;
  std::string title() const override { return window_title; }
  bool engine_busy() const override { return busy; }
  std::optional<std::string> session_id() const override { return session; }
  void stop_engine_for_update() override {
    events.push_back("engine stopped");
    engine = false;
  }
  void resume_engine(const std::optional<std::string>& resumed) override {
    events.push_back("engine resuming " + resumed.value_or("(new)"));
    engine = true;
  }
  std::vector<std::shared_ptr<SiblingWindow>> siblings() override { return sibling_windows; }
  // The stage dialogs: the work runs at once, as if on its worker, and its outcome is shown.
  void run_update(std::function<update_pause::Outcome()> work, const std::string& running_text) override {
    events.push_back("running [" + running_text + "]");
    const update_pause::Outcome outcome = work();
    events.push_back(std::string(outcome.ok ? "complete [" : "failed [") + outcome.message + "]");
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
  std::shared_ptr<vellora::testing::ScriptedUpdateTools> tools =
      std::make_shared<vellora::testing::ScriptedUpdateTools>();
  ClaudeUpdates updates{window, probes, tools};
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
  EXPECT_EQ(load_setting(LAST_UPDATE_CHECK.key), static_cast<long long>(window.epoch));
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
       {"state", "status Getting ready to update Claude...", "spoken: Getting ready to update Claude.",
        "status Updating Claude...",
        "running [Checking for a Claude Code update, and installing one if there is one. This can take a few "
        "minutes.\n\nYour conversation is not affected.]",
        "complete [Claude Code updated from 2.1.9 to 2.1.12.\n\nThis conversation carries on with the previous "
        "version. The new one is used the next time you start Vellora.]",
        "state", "focus input"},
       {"check"}},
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
  tools->method = std::string("native");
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

TEST_F(ClaudeUpdatesTest, AProbeThatThrowsEndsItsReassuranceAndSaysSo) {
  struct Case {
    const char* name;
    std::function<void()> start;
    std::string told;  // how the event that tells the user begins
  };
  const std::vector<Case> cases = {
      {"the check", [&] { updates.on_check(); }, "ask [Could not check for updates] "},
      {"the installation report", [&] { updates.on_install_report(); },
       SYSTEM + "The installation report could not be built: an unknown failure"},
      {"the install",
       [&] {
         window.answers = {true};
         updates.prompt_install();
       },
       "error [Install failed] "},
  };
  probes.raises = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.events.clear();
    c.start();
    window.pass(25);
    window.run_background();
    EXPECT_FALSE(updates.probe_running());
    EXPECT_FALSE(updates.updating);
    EXPECT_TRUE(said_starting(c.told));
    // Once told, the reassurance has ended with the probe.
    const std::size_t told = window.events.size();
    window.pass(60);
    EXPECT_EQ(window.events.size(), told);
  }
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
        "Install failed: Claude Code could not be installed automatically. You can install it yourself by "
        "opening PowerShell and running:\n\nwinget install --id Anthropic.ClaudeCode -e\n\nthen reopen this "
        "app.\n\nDetails: " +
            long_output.substr(long_output.size() - 400),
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

namespace {

class ScriptedSibling : public SiblingWindow {
 public:
  ScriptedSibling(std::vector<std::string>& log, std::string name, bool updating = false, bool pauses = true)
      : log_(log), name_(std::move(name)), updating_(updating), pauses_(pauses) {}
  bool updating() const override { return updating_; }
  bool pause_as_sibling() override {
    log_.push_back(name_ + " paused" + (pauses_ ? "" : " (refused)"));
    return pauses_;
  }
  void end_sibling_pause() override { log_.push_back(name_ + " resumed"); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
  bool updating_;
  bool pauses_;
};

std::vector<std::string> after(const std::vector<std::string>& events, const std::string& first) {
  const auto it = std::find(events.begin(), events.end(), first);
  return it == events.end() ? std::vector<std::string>{} : std::vector<std::string>(it, events.end());
}

}  // namespace

TEST_F(ClaudeUpdatesTest, AnUpdateReplacedInPlacePausesEveryOtherWindowAndStartsThemAgain) {
  tools->method = std::string("winget");
  tools->peers = {40, 41};
  tools->statuses = {{40, peers::StatusRecord{40, "Vellora 2: beta", true, false}},
                     {41, peers::StatusRecord{41, "Vellora 3: gamma", false, false}}};
  tools->pauses = {{40, {400}}, {41, {410}}};
  tools->own_pids = {300};
  window.sibling_windows = {std::make_shared<ScriptedSibling>(window.events, "sibling"),
                            std::make_shared<ScriptedSibling>(window.events, "stuck sibling", false, false)};
  window.answers = {true};
  updates.start_update();
  EXPECT_TRUE(updates.updating);
  updates.start_update();  // while it runs: nothing
  EXPECT_EQ(window.workers, std::vector<std::string>{"update-probe"});
  window.run_background();
  EXPECT_EQ(
      window.events,
      (std::vector<std::string>{
          "status Getting ready to update Claude...", "spoken: Getting ready to update Claude.",
          "ask [Claude is still working] Claude is still working in another Vellora window: Vellora 2: beta.\n\n"
          "Updating stops that reply part way. The conversation is kept and carries on after the update. "
          "[&Update now|&Not now]",
          "engine stopped", "sibling paused", "stuck sibling paused (refused)", "status Updating Claude...",
          "running [Installing the Claude update now. This can take a few minutes.\n\nThe conversation is paused "
          "and will continue when the update finishes.]",
          "complete [Claude Code updated from 2.1.9 to 2.1.12.\n\nYour conversation has been restored, so you can "
          "carry on where you left off.]",
          "state", "engine resuming s-1", "status Starting Claude...", "sibling resumed", "focus input"}));
  EXPECT_EQ(after(tools->calls, "own pids"),
            (std::vector<std::string>{"own pids", "pause 40", "pause 41", "wait 10000ms for 300 400 410", "version",
                                      "update", "forget", "version", "resume 40", "resume 41"}));
  EXPECT_FALSE(updates.updating);
  EXPECT_FALSE(updates.paused);
}

TEST_F(ClaudeUpdatesTest, ARefusalOrNotNowLeavesEverythingAsItWas) {
  struct Case {
    const char* why;
    int outside;
    bool busy_peer;
    bool sibling_updating;
    bool probe_raises;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"Claude Code in a terminal", 1, false, false, false,
       "warning [Close other Claude sessions first] 1 Claude process that Vellora cannot pause is running, and "
       "Windows will not let the update replace files that are in use.\n\nThis is usually 'claude' running in a "
       "terminal, or a Vellora window that is not responding. Close it, then choose Check for Claude Code updates "
       "again."},
      {"a sibling already updating", 0, false, true, false,
       "warning [Update already running] Another Vellora window is already updating Claude. Wait for it to finish, "
       "then choose Check for Claude Code updates again if you still need to."},
      {"Not now for a busy window", 0, true, false, false,
       "ask [Claude is still working] Claude is still working in another Vellora window: Vellora 2.\n\nUpdating "
       "stops that reply part way. The conversation is kept and carries on after the update. [&Update now|&Not "
       "now]"},
      {"the probe fails", 0, false, false, true, "warning [Update not run] Claude could not be updated: no pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    class Raising : public vellora::testing::ScriptedUpdateTools {
     public:
      bool raise = false;
      std::vector<int> find_peers() override {
        if (raise) throw std::runtime_error("no pipe");
        return ScriptedUpdateTools::find_peers();
      }
    };
    auto scripted = std::make_shared<Raising>();
    scripted->raise = c.probe_raises;
    scripted->peers = {40};
    scripted->statuses = {{40, peers::StatusRecord{40, "Vellora 2", c.busy_peer, false}}};
    scripted->pauses = {{40, {}}};
    scripted->outside = c.outside;
    ScriptedWindow host;
    host.answers = {false};
    host.sibling_windows = {std::make_shared<ScriptedSibling>(host.events, "sibling", c.sibling_updating)};
    ClaudeUpdates keeper(host, probes, scripted);
    keeper.start_update();
    host.run_background();
    EXPECT_EQ(host.events,
              (std::vector<std::string>{"status Getting ready to update Claude...",
                                        "spoken: Getting ready to update Claude.", c.shown, "state", "focus input"}));
    EXPECT_EQ(std::count(scripted->calls.begin(), scripted->calls.end(), "pause 40"), 0);
    EXPECT_FALSE(keeper.updating);
  }
}

TEST_F(ClaudeUpdatesTest, AWindowPausedByAnotherSaysSoAndCarriesOnInTheSameConversation) {
  tools->own_pids = {300, 301};
  EXPECT_EQ(updates.status_record().title, "Vellora 1: alpha");
  EXPECT_FALSE(updates.status_record().updating);

  // A resume with no pause, or a pause ended twice, does nothing.
  updates.end_pause_for_another(UPDATE_FINISHED_NOTICE);
  EXPECT_TRUE(window.events.empty());

  const peers::PauseRecord answer = updates.pause_for_another();
  EXPECT_TRUE(answer.paused);
  EXPECT_EQ(answer.pids, (std::vector<int>{300, 301}));
  EXPECT_TRUE(updates.updating);
  EXPECT_TRUE(updates.paused);
  EXPECT_TRUE(updates.status_record().updating);
  EXPECT_FALSE(updates.pause_for_another().paused) << "a second pause while paused";
  updates.on_check();  // nothing while paused
  updates.start_update();
  EXPECT_EQ(window.events,
            (std::vector<std::string>{
                "engine stopped", "status Paused for a Claude update",
                SYSTEM + "Claude is paused while another Vellora window installs a Claude update. This conversation "
                         "carries on when the update finishes, and anything you type meanwhile is sent then."}));
  window.events.clear();
  updates.end_pause_for_another(UPDATE_FINISHED_NOTICE);
  updates.end_pause_for_another(UPDATE_FINISHED_NOTICE);
  EXPECT_EQ(window.events,
            (std::vector<std::string>{SYSTEM + "The Claude update has finished. Claude is starting again.",
                                      "engine resuming s-1", "status Starting Claude..."}));
  EXPECT_FALSE(updates.updating);
  EXPECT_FALSE(updates.paused);

  // A window without an engine is paused and resumed without one; one updating itself
  // refuses.
  window.events.clear();
  window.engine = false;
  EXPECT_TRUE(updates.pause_as_sibling());
  updates.end_sibling_pause();
  EXPECT_EQ(after(window.events, SYSTEM + "The Claude update has finished. Claude is starting again."),
            (std::vector<std::string>{SYSTEM + "The Claude update has finished. Claude is starting again.", "state"}))
      << "the pause's status is put back";
  updates.updating = true;
  EXPECT_FALSE(updates.pause_as_sibling());
}
