// The update with the other windows paused, apart from any window: the decision over
// scripted status answers, the result's words, the probe, and the update's work over a
// scripted pipe (pauses in order, a refusal that stops at once, waits, kills, resumes).
#include <gtest/gtest.h>

#include "window_logic/scripted_update_tools.h"
#include "window_logic/updates/update_pause.h"

using namespace vellora;
using namespace vellora::update_pause;
using vellora::testing::ScriptedUpdateTools;
using Kind = Decision::Kind;

namespace {

peers::StatusRecord answer(int pid, std::string title, bool busy = false, bool updating = false) {
  return {pid, std::move(title), busy, updating};
}

const std::string CHECK_AGAIN = "choose Check for Claude Code updates again";

}  // namespace

TEST(UpdateDecision, TheFirstRuleThatAppliesDecides) {
  struct Case {
    const char* why;
    std::vector<peers::StatusRecord> answers;
    int outside;
    bool sibling_updating;
    Kind kind;
    std::string title, text;
    std::vector<int> to_pause;
  };
  const std::string already = "Another Vellora window is already updating Claude. Wait for it to finish, then " +
                              CHECK_AGAIN + " if you still need to.";
  const std::string in_use =
      ", and Windows will not let the update replace files that are in use.\n\nThis is usually 'claude' running in "
      "a terminal, or a Vellora window that is not responding. Close it, then " +
      CHECK_AGAIN + ".";
  const std::string busy_tail =
      "\n\nUpdating stops that reply part way. The conversation is kept and carries on after the update.";
  const std::vector<Case> cases = {
      {"nobody else: go at once", {}, 0, false, Kind::go, "", "", {}},
      {"two idle processes are paused in the order they answered",
       {answer(40, "Vellora 2: beta"), answer(41, "Vellora 3")},
       0,
       false,
       Kind::go,
       "",
       "",
       {40, 41}},
      {"another process updating comes before everything",
       {answer(40, "a", true), answer(41, "b", false, true)},
       3,
       false,
       Kind::refuse,
       "Update already running",
       already,
       {}},
      {"a sibling window of this process updating", {}, 0, true, Kind::refuse, "Update already running", already, {}},
      {"one Claude Code outside every answering process",
       {answer(40, "a", true)},
       1,
       false,
       Kind::refuse,
       "Close other Claude sessions first",
       "1 Claude process that Vellora cannot pause is running" + in_use,
       {}},
      {"several outside",
       {},
       3,
       false,
       Kind::refuse,
       "Close other Claude sessions first",
       "3 Claude processes that Vellora cannot pause are running" + in_use,
       {}},
      {"one busy window is named",
       {answer(40, "Vellora 2: beta", true), answer(41, "Vellora 3")},
       0,
       false,
       Kind::ask,
       "Claude is still working",
       "Claude is still working in another Vellora window: Vellora 2: beta." + busy_tail,
       {40, 41}},
      {"several busy: counted, titles joined, an empty title read as Vellora",
       {answer(40, "", true), answer(41, "Vellora 3: gamma; Vellora 4", true)},
       0,
       false,
       Kind::ask,
       "Claude is still working",
       "Claude is still working in 2 other Vellora windows: Vellora; Vellora 3: gamma; Vellora 4." + busy_tail,
       {40, 41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Probe probe{true, c.answers, c.outside};
    const Decision d = decide(probe, c.sibling_updating);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.title, c.title);
    EXPECT_EQ(d.text, c.text);
    if (c.kind != Kind::refuse) {
      EXPECT_EQ(d.to_pause, c.to_pause);
    }
  }
}

TEST(UpdateOutcome, TheResultSaysWhatChangedOrWhyNot) {
  const std::string report =
      "\n\nPress Copy result for the technical details, which are worth including if you "
      "report this.";
  const std::string long_output = "  " + std::string(1200, 'x') + "\xC3\xA9" + std::string(999, 'y') + "\n";
  struct Case {
    const char* why;
    bool ok;
    std::string output;
    std::optional<std::string> before, after;
    bool interrupted, denied;
    std::string message, details;
  };
  const std::vector<Case> cases = {
      {"the same version before and after", true, "done", "2.1.0", "2.1.0", true, false,
       "Claude Code is already up to date, version 2.1.0.\n\nNothing was changed.", ""},
      {"updated with the sessions paused", true, "done", "2.1.0", "2.1.3", true, false,
       "Claude Code updated from 2.1.0 to 2.1.3.\n\nYour conversation has been restored, so you can carry on where "
       "you left off.",
       ""},
      {"updated with the sessions running", true, "", "2.1.0", "2.1.3", false, false,
       "Claude Code updated from 2.1.0 to 2.1.3.\n\nThis conversation carries on with the previous version. The new "
       "one is used the next time you start Vellora.",
       ""},
      {"a version unknown", true, "", std::nullopt, "2.1.3", true, false,
       "Claude Code is now version 2.1.3.\n\nYour conversation has been restored, so you can carry on where you left "
       "off.",
       ""},
      {"neither known", true, "", std::nullopt, std::nullopt, false, false,
       "Claude Code is now version unknown.\n\nThis conversation carries on with the previous version. The new one "
       "is used the next time you start Vellora.",
       ""},
      {"a file in use", false, " Access is denied.\n", "2.1.0", "2.1.0", true, true,
       "The update could not replace Claude because a Claude process was still using the file. Close any 'claude' "
       "running in a terminal, and any Vellora window that is not responding, then try again." +
           report,
       "Details:\nAccess is denied."},
      {"another failure: the last 1,000 characters, never half a character", false, long_output, "2.1.0", std::nullopt,
       true, false, "If another Claude session is open (including a terminal), close it and try again." + report,
       "Details:\n\xC3\xA9" + std::string(999, 'y')},
      {"a failure with no output has no details", false, " \n ", "2.1.0", "2.1.0", false, false,
       "If another Claude session is open (including a terminal), close it and try again.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome o = outcome_text(c.ok, c.output, c.before, c.after, c.interrupted, c.denied);
    EXPECT_EQ(o.ok, c.ok);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(o.details, c.details);
  }
}

TEST(UpdateProbe, OnlyAnInstallReplacedInPlaceAsksTheOtherProcesses) {
  for (const char* method : {"native", "other"}) {
    ScriptedUpdateTools tools;
    tools.method = std::string(method);
    tools.peers = {40};
    const Probe p = probe(tools, 7);
    EXPECT_FALSE(p.pausing) << method;
    EXPECT_EQ(tools.calls, std::vector<std::string>{"method"}) << method;
  }
  ScriptedUpdateTools none;
  none.method = std::nullopt;
  EXPECT_FALSE(probe(none, 7).pausing);

  // Silent processes and those answering for no window are left out, also of the owners
  // whose trees hold Claude Code that can be paused.
  ScriptedUpdateTools tools;
  tools.method = std::string("winget");
  tools.peers = {40, 41, 42};
  tools.statuses = {{40, answer(40, "Vellora 2", true)}, {41, std::nullopt}, {42, answer(0, "")}};
  tools.outside = 2;
  const Probe p = probe(tools, 7);
  EXPECT_TRUE(p.pausing);
  ASSERT_EQ(p.answers.size(), 1u);
  EXPECT_EQ(p.answers[0].title, "Vellora 2");
  EXPECT_EQ(p.outside, 2);
  EXPECT_EQ(tools.calls,
            (std::vector<std::string>{"method", "find", "status 40", "status 41", "status 42", "outside of 7 40"}));
}

TEST(UpdateWork, PausesInOrderWaitsAndResumesEveryHeldPauseWhateverHappens) {
  const Limits limits;
  struct Case {
    const char* why;
    std::vector<int> to_pause;
    std::map<int, std::vector<int>> pauses;
    std::vector<int> own;
    bool pausing;
    std::vector<std::vector<int>> still_running;
    bool ok;
    std::string message_start;
    std::vector<std::string> calls;
  };
  const std::string refused =
      "Another Vellora window did not pause its Claude session, so the update was not run "
      "and nothing was changed.\n\nClose that window, then choose Check for Claude Code "
      "updates again.";
  const std::string after_update = "Claude Code updated from 2.1.9 to 2.1.12.";
  const std::vector<Case> cases = {
      {"two processes paused, every session ends in time",
       {40, 41},
       {{40, {400, 401}}, {41, {410, 400}}},
       {300},
       true,
       {},
       true,
       after_update,
       {"pause 40", "pause 41", "wait 10000ms for 300 400 401 410", "version", "update", "forget", "version",
        "resume 40", "resume 41"}},
      {"a refusal stops at once and resumes the pauses already held",
       {40, 41, 42},
       {{40, {400}}, {42, {420}}},
       {300},
       true,
       {},
       false,
       refused,
       {"pause 40", "pause 41", "resume 40"}},
      {"stragglers are killed and waited for again",
       {40},
       {{40, {400}}},
       {300, 301},
       true,
       {{301, 400}},
       true,
       after_update,
       {"pause 40", "wait 10000ms for 300 301 400", "kill 301 400", "wait 5000ms for 301 400", "version", "update",
        "forget", "version", "resume 40"}},
      {"nothing to wait for while pausing: a short pause instead",
       {},
       {},
       {},
       true,
       {},
       true,
       after_update,
       {"sleep 1500ms", "version", "update", "forget", "version"}},
      {"a native install waits for nothing",
       {},
       {},
       {},
       false,
       {},
       true,
       after_update,
       {"version", "update", "forget", "version"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScriptedUpdateTools tools;
    tools.pauses = c.pauses;
    tools.still_running = c.still_running;
    const Outcome o = run_work(tools, c.to_pause, c.own, c.pausing, limits);
    EXPECT_EQ(o.ok, c.ok);
    EXPECT_EQ(o.message.substr(0, c.message_start.size()), c.message_start);
    EXPECT_EQ(tools.calls, c.calls);
  }
}

TEST(UpdateWork, AnUpdateToolThatRaisesStillResumesEveryPause) {
  class Raising : public ScriptedUpdateTools {
   public:
    std::pair<bool, std::string> update() override { throw std::runtime_error("no npm"); }
  } tools;
  tools.pauses = {{40, {}}, {41, {}}};
  EXPECT_THROW(run_work(tools, {40, 41}, {}, true), std::runtime_error);
  EXPECT_EQ(tools.calls,
            (std::vector<std::string>{"pause 40", "pause 41", "sleep 1500ms", "version", "resume 40", "resume 41"}));
}

TEST(UpdateWork, AFailedUpdateNamesAFileInUseFromTheToolsOutput) {
  ScriptedUpdateTools tools;
  tools.updated = {false, "npm ERR! EBUSY: resource busy or locked"};
  tools.denied = true;
  const Outcome o = run_work(tools, {}, {}, false);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.message.rfind("The update could not replace Claude because", 0), 0u) << o.message;
  EXPECT_EQ(o.details, "Details:\nnpm ERR! EBUSY: resource busy or locked");
}
