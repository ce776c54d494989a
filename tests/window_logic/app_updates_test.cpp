// The program's own updates from the window, over a scripted window, scripted update tools
// and a manual clock: the launch report, the checks and their sentences, the decision, the
// download's stage lines each waiting for the reader, and the hand-off to the installer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>

#include "selfupdate/update_interval.h"
#include "selfupdate/update_phrases.h"
#include "speech/reader_meter.h"
#include "store/applog.h"
#include "store/paths.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "window_logic/updates/app_updates.h"
#include "window_logic/updates/reader_wait.h"

namespace vellora {
namespace {

using namespace selfupdate;

// One-shot timers on a clock that moves only when told. The reader listeners keep time on
// it too, from their own thread, so it is read and moved atomically.
class ManualTimers : public GuiTimers {
 public:
  std::atomic<double> clock = 100;
  int start(int ms, std::function<void()> fire) override {
    const int id = ++last_;
    timers_[id] = {clock + ms / 1000.0, std::move(fire)};
    return id;
  }
  void stop(int id) override { timers_.erase(id); }
  double now() const override { return clock; }
  bool pending() const { return !timers_.empty(); }
  // Moves the clock on, firing each timer at its time, in order.
  void pass(double seconds) {
    const double end = clock + seconds;
    for (;;) {
      auto next = std::min_element(timers_.begin(), timers_.end(),
                                   [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
      if (next == timers_.end() || next->second.due > end + 1e-9) break;
      clock = std::max(clock.load(), next->second.due);
      auto fire = std::move(next->second.fire);
      timers_.erase(next);
      fire();
    }
    clock = end;
  }

 private:
  struct Timer {
    double due;
    std::function<void()> fire;
  };
  std::map<int, Timer> timers_;
  int last_ = 0;
};

// The listeners the waits open: the real reader listener on the test's clock, over no meter
// (no screen reader speaks here); the test notes the reader's sounds on the one last opened.
struct ListenerLog {
  int opened = 0;
  speech::Listener* open = nullptr;
};

ReaderListenerOpener opener_for(ListenerLog& log, const ManualTimers& timers) {
  return [&log, &timers] {
    ++log.opened;
    auto listener = std::make_unique<speech::Listener>([] { return nullptr; }, [&timers] { return timers.now(); });
    log.open = listener.get();
    return listener;
  };
}

class ReaderWaitTest : public ::testing::Test {
 protected:
  ManualTimers timers;
  ListenerLog log;
  ReaderWait wait{timers, opener_for(log, timers)};
  ReaderWait::Question spoken_since(double said_at) {
    return [said_at](const speech::Listener& l, double now) { return speech::has_been_spoken(l, said_at, now); };
  }
};

TEST_F(ReaderWaitTest, WithNoReaderAWaitEndsSoonAfterTheLineNotAtItsCap) {
  double called = -1;
  // The listener starts a moment after the line was handed over: a second after its start.
  const double said_at = timers.clock;
  timers.clock += 0.01;
  wait.until(spoken_since(said_at), [&] { called = timers.clock; });
  EXPECT_TRUE(wait.listening());
  timers.pass(0.95);
  EXPECT_LT(called, 0);
  timers.pass(0.2);
  EXPECT_NEAR(called - (said_at + 0.01), 1.0, 0.101) << "a second after the listener's start, to a tick";
  EXPECT_FALSE(wait.listening()) << "let go once no wait is pending";

  // A listener already running when the line is handed over: 1.5 s.
  called = -1;
  wait.until([](const speech::Listener&, double) { return false; }, [] {}, 100);
  timers.pass(0.5);
  const double second = timers.clock;
  wait.until(spoken_since(second), [&] { called = timers.clock; });
  timers.pass(3);
  EXPECT_NEAR(called - second, 1.5, 0.101) << "to a tick";
  EXPECT_EQ(log.opened, 2);
}

TEST_F(ReaderWaitTest, AQuestionThatNeverHoldsEndsAtTheCapWithinOneTick) {
  double called = -1;
  const double began = timers.clock;
  wait.until([](const speech::Listener&, double) { return false; }, [&] { called = timers.clock; }, 3);
  timers.pass(2.95);
  EXPECT_LT(called, 0);
  timers.pass(1);
  EXPECT_GE(called - began, 3 - 1e-9);
  EXPECT_LE(called - began, 3.1 + 1e-9);
}

TEST_F(ReaderWaitTest, ASecondWaitReplacesTheFirstAndCloseCallsNothing) {
  int first = 0, second = 0;
  wait.until([](const speech::Listener&, double) { return true; }, [&] { ++first; });
  wait.until([](const speech::Listener&, double) { return true; }, [&] { ++second; });
  timers.pass(1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(log.opened, 1);

  wait.until([](const speech::Listener&, double) { return true; }, [&] { ++first; });
  wait.close();
  timers.pass(1);
  EXPECT_EQ(first, 0);
  EXPECT_FALSE(timers.pending());
  EXPECT_FALSE(wait.listening());
  EXPECT_EQ(log.opened, 2);
}

TEST_F(ReaderWaitTest, AChainOfWaitsKeepsOneListenerAndLetsItGoAfterTheLast) {
  int done = 0;
  std::function<void()> next = [&] {
    if (++done < 3) wait.until([](const speech::Listener&, double) { return true; }, next);
  };
  wait.until([](const speech::Listener&, double) { return true; }, next);
  timers.pass(1);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(log.opened, 1);
  EXPECT_FALSE(wait.listening());
}

// The update's dialog as the test sees it: what was done to it, in order.
class ScriptedDialog : public AppUpdateDialogView {
 public:
  std::vector<std::string> events;
  std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
  void say(const std::string& sentence) override { events.push_back("say " + sentence); }
  void progress(std::uint64_t received, std::uint64_t total) override {
    events.push_back("progress " + std::to_string(received) + "/" + std::to_string(total));
  }
  void offer_close() override { events.push_back("offer close"); }
  void nothing_left_to_do() override { events.push_back("nothing left"); }
  std::shared_ptr<std::atomic<bool>> cancel_flag() override { return flag; }
};

class ScriptedTools : public AppUpdateTools {
 public:
  bool key = true, is_packaged = true;
  std::string version = "1.0.0";
  CheckResult answer;
  std::vector<std::string> runs;
  // What the download does: progress calls, then its outcome.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;
  bool reaches_checking = true;
  Outcome outcome = Outcome::ready;
  std::string folder;
  std::string refused_registration;
  std::optional<std::string> start_error;
  bool hash_matches = true;
  std::vector<std::string> starts;
  std::vector<std::string> registrations;
  int unregistered = 0;
  std::vector<std::string> cleaned;

  bool key_configured() override { return key; }
  bool packaged() override { return is_packaged; }
  std::string running_version() override { return version; }
  CheckResult check(const std::optional<UpdateVersion>& running, const std::optional<std::string>& skipped) override {
    runs.push_back("check " + (running ? running->text() : "-") + " skipped " + skipped.value_or("-"));
    return answer;
  }
  DownloadResult download(const UpdateIndex& offer, const std::string& into, selfupdate::Watcher& watcher) override {
    runs.push_back("download " + offer.version.text() + " into " + into);
    for (auto [received, total] : blocks) {
      if (watcher.cancelled()) return {Outcome::cancelled, ""};
      watcher.progress(received, total);
    }
    if (reaches_checking) watcher.checking();
    if (watcher.cancelled()) return {Outcome::cancelled, ""};
    return {outcome, outcome == Outcome::ready ? into + "/Vellora-Setup-" + offer.version.text() + ".exe" : ""};
  }
  std::string register_restart(const std::string& line) override {
    registrations.push_back(line);
    return refused_registration;
  }
  void unregister_restart() override { ++unregistered; }
  std::optional<std::string> start_installer(const std::string& path, const std::vector<std::string>& args,
                                             const std::function<bool(const std::string&)>& check) override {
    std::string line = path;
    for (const auto& a : args) line += " " + a;
    starts.push_back(line);
    if (!check(path)) return std::string("the installer did not pass its check");
    return start_error;
  }
  std::string updates_folder() override { return folder; }
  bool clean_updates_folder(const std::string& f) override {
    cleaned.push_back(f);
    return true;
  }
  bool matches(const std::string&, const std::string& sha256) override {
    runs.push_back("hash " + sha256.substr(0, 4));
    return hash_matches;
  }
};

class ScriptedWindow : public AppUpdatesHost {
 public:
  ManualTimers clock;
  std::vector<std::string> events;
  std::deque<std::function<void()>> posted, background;
  bool loaded = true;
  std::function<void()> on_loaded;
  RestartWindow window{false, false, "/work/My App", std::string("abc")};
  bool resumed = false, is_shown = true;
  double epoch = 2'000'000'000;
  // The decision dialog: what it showed, the dialog view, and its two call-backs.
  std::optional<DecisionText> decision;
  ScriptedDialog dialog;
  std::function<void(AppUpdateDialogView&)> install;
  std::function<void(AppUpdateDecision)> ended;

  void notify(const std::string& text) override { events.push_back("notify " + text); }
  void set_status(const std::string& text) override { events.push_back("status " + text); }
  void show_state() override { events.push_back("state"); }
  void focus_last() override { events.push_back("focus last"); }
  void focus_input() override { events.push_back("focus input"); }
  void when_loaded(std::function<void()> done) override {
    if (loaded)
      done();
    else
      on_loaded = std::move(done);
  }
  void in_background(const std::string& name, std::function<std::function<void()>()> work) override {
    events.push_back("worker " + name);
    // The continuation is posted behind whatever the work posted meanwhile, as on the GUI.
    background.push_back([this, work] {
      if (auto then = work()) posted.push_back(std::move(then));
    });
  }
  void post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  std::function<void(std::function<void()>)> gui_poster() override {
    return [this](std::function<void()> work) { posted.push_back(std::move(work)); };
  }
  GuiTimers& timers() override { return clock; }
  double epoch_now() const override { return epoch; }
  std::chrono::year_month_day today() const override {
    return std::chrono::year_month_day{std::chrono::year(2026), std::chrono::January, std::chrono::day(20)};
  }
  RestartWindow restart_window() const override { return window; }
  bool resumed_at_launch() const override { return resumed; }
  bool shown() const override { return is_shown; }
  bool surface() override {
    events.push_back("surface");
    return true;
  }
  void open_decision(const DecisionText& text, std::function<void(AppUpdateDialogView&)> on_install,
                     std::function<void(AppUpdateDecision)> on_end) override {
    events.push_back("decision " + text.title);
    decision = text;
    install = std::move(on_install);
    ended = std::move(on_end);
  }

  void run_posted() {
    while (!posted.empty()) {
      auto work = std::move(posted.front());
      posted.pop_front();
      work();
    }
  }
  void run_background() {
    while (!background.empty()) {
      auto work = std::move(background.front());
      background.pop_front();
      work();
    }
    run_posted();
  }
  // The modal ends the given way.
  void end(AppUpdateDecision how) {
    auto f = std::move(ended);
    ended = nullptr;
    f(how);
  }
  // Install pressed: the call-back, one turn later, with the progress view showing.
  void press_install() { install(dialog); }
};

UpdateIndex offer_of(const char* version) {
  return UpdateIndex{"stable",
                     *UpdateVersion::parse(version),
                     "https://u.test/Vellora-Setup.exe",
                     std::string(64, 'a'),
                     "Faster start.",
                     std::chrono::year_month_day{std::chrono::year(2026), std::chrono::January, std::chrono::day(5)}};
}

class AppUpdatesTest : public vellora::testing::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    tools->folder = updates_dir();
    updates = std::make_unique<AppUpdates>(window, tools, opener_for(listener, window.clock));
  }
  void TearDown() override {
    updates.reset();
    WorkingFolderTest::TearDown();
  }
  void find(const char* version) { tools->answer = CheckResult{Verdict::available, offer_of(version)}; }
  // F12, through to the check's answer.
  void press_f12() {
    updates->on_check();
    window.run_posted();
  }
  bool said(const std::string& event) const {
    return std::find(window.events.begin(), window.events.end(), event) != window.events.end();
  }
  long count(const std::string& event) const { return std::count(window.events.begin(), window.events.end(), event); }
  std::string log_text() { return vellora::testing::slurp(platform::to_path(logs_dir()) / "selfupdate.log"); }
  std::vector<std::string> dialog_lines() const {
    std::vector<std::string> lines;
    for (const auto& e : window.dialog.events)
      if (e.rfind("progress", 0) != 0) lines.push_back(e);
    return lines;
  }
  // Installs the offer shown in the open decision, running the download at once.
  void install_now() {
    window.press_install();
    window.run_background();
  }

  ScriptedWindow window;
  std::shared_ptr<ScriptedTools> tools = std::make_shared<ScriptedTools>();
  ListenerLog listener;
  std::unique_ptr<AppUpdates> updates;
};

TEST_F(AppUpdatesTest, TheAutomaticCheckWaitsForTheLoadAndItsTimeThenWritesOnlyTheNotice) {
  window.loaded = false;
  find("1.2.0");
  updates->maybe_auto_check();
  window.clock.pass(10);
  EXPECT_TRUE(tools->runs.empty()) << "nothing before the history has loaded";
  window.on_loaded();
  window.clock.pass(3.9);
  EXPECT_TRUE(tools->runs.empty());
  window.clock.pass(0.2);
  window.run_background();
  EXPECT_EQ(tools->runs, std::vector<std::string>{"check 1.0.0 skipped -"});
  EXPECT_EQ(window.events, (std::vector<std::string>{"worker vellora-update-check", "notify " + available("1.2.0")}));
  EXPECT_TRUE(load_setting(LAST_CHECKED.key).is_number());
  EXPECT_FALSE(window.decision) << "a notice never opens the decision";

  // The next F12 opens the decision on the held offer without asking the server again.
  press_f12();
  EXPECT_EQ(tools->runs.size(), 1u);
  ASSERT_TRUE(window.decision);
  EXPECT_EQ(window.decision->title, confirm_title("1.2.0"));
  EXPECT_EQ(window.decision->body, confirm_body("1.0.0", offer_of("1.2.0"), window.today(), true));
}

TEST_F(AppUpdatesTest, TheAutomaticCheckRunsOnlyWhenDueInAPackagedBuildWithAKey) {
  struct Case {
    const char* why;
    bool key, packaged;
    nlohmann::json days, last_checked;
    bool checks;
  } cases[] = {
      {"due", true, true, 1, nullptr, true},
      {"a failed download cleared the time", true, true, 30, "", true},
      {"checked an hour ago", true, true, 1, 2'000'000'000 - 3600, false},
      {"only when asked", true, true, 0, "", false},
      {"a run from the source", true, false, 1, nullptr, false},
      {"no key", false, true, 1, nullptr, false},
  };
  for (const Case& c : cases) {
    tools->runs.clear();
    tools->key = c.key;
    tools->is_packaged = c.packaged;
    save_setting(DAYS.key, c.days);
    save_setting(LAST_CHECKED.key, c.last_checked);
    AppUpdates fresh(window, tools, opener_for(listener, window.clock));
    fresh.maybe_auto_check();
    window.clock.pass(5);
    window.run_background();
    EXPECT_EQ(!tools->runs.empty(), c.checks) << c.why;
  }
  EXPECT_NE(log_text().find("no public key is built in, so no check was made"), std::string::npos);
}

TEST_F(AppUpdatesTest, AnAskedCheckSaysCheckingOnlyWhenSlowAndMovesFocusOnce) {
  tools->answer = CheckResult{Verdict::up_to_date, offer_of("1.0.0")};
  // Answered within half a second: no "checking" sentence.
  press_f12();
  EXPECT_TRUE(said("status Checking for a Vellora update..."));
  window.clock.pass(0.3);
  window.run_background();
  window.clock.pass(1);
  EXPECT_FALSE(said(std::string("notify ") + CHECKING));
  EXPECT_TRUE(said("notify " + up_to_date("1.0.0")));
  EXPECT_EQ(count("focus last"), 1);
  EXPECT_TRUE(said("state"));

  // F12 twice: the second says it is already checking and moves focus there; the first
  // check's later sentences come without moving focus again.
  window.events.clear();
  press_f12();
  press_f12();
  window.clock.pass(0.6);
  window.run_background();
  EXPECT_EQ(window.events,
            (std::vector<std::string>{"status Checking for a Vellora update...", "worker vellora-update-check",
                                      std::string("notify ") + ALREADY_CHECKING, "focus last",
                                      std::string("notify ") + CHECKING, "state", "notify " + up_to_date("1.0.0")}));
}

TEST_F(AppUpdatesTest, AskedAnswersWithoutAnOffer) {
  struct Case {
    const char* why;
    bool key;
    Verdict verdict;
    const char* index_version;  // nullptr: no index
    const char* running;
    std::string sentence;
  } cases[] = {
      {"no key", false, Verdict::could_not_check, nullptr, "1.0.0", CANNOT_CHECK},
      {"could not check", true, Verdict::could_not_check, nullptr, "1.0.0", COULD_NOT_CHECK},
      {"up to date", true, Verdict::up_to_date, "1.0.0", "1.0.0", up_to_date("1.0.0")},
      {"up to date without a running version", true, Verdict::up_to_date, "1.0.0", "x", COULD_NOT_CHECK},
  };
  for (const Case& c : cases) {
    window.events.clear();
    tools->key = c.key;
    tools->answer.verdict = c.verdict;
    tools->answer.index = c.index_version ? std::optional(offer_of(c.index_version)) : std::nullopt;
    tools->version = c.running;
    press_f12();
    window.run_background();
    EXPECT_TRUE(said("notify " + c.sentence)) << c.why;
    EXPECT_EQ(count("focus last"), 1) << c.why;
  }
}

TEST_F(AppUpdatesTest, SkipThisVersionIsSavedAndASkippedVersionStillOpensOnF12) {
  find("1.2.0");
  press_f12();
  window.run_background();
  ASSERT_TRUE(window.decision);
  window.end(AppUpdateDecision::skip);
  EXPECT_EQ(load_setting(SKIPPED.key), "1.2.0");
  EXPECT_TRUE(said("notify " + skipped("1.2.0")));
  EXPECT_TRUE(said("focus input"));
  EXPECT_FALSE(updates->offer());

  // The server now answers "skipped": F12 opens the decision anyway; Later holds no offer,
  // so the next F12 asks again.
  tools->answer = CheckResult{Verdict::skipped, offer_of("1.2.0")};
  window.decision.reset();
  press_f12();
  window.run_background();
  EXPECT_EQ(tools->runs.back(), "check 1.0.0 skipped 1.2.0");
  ASSERT_TRUE(window.decision);
  window.end(AppUpdateDecision::later);
  EXPECT_FALSE(updates->offer());
  press_f12();
  window.run_background();
  EXPECT_EQ(tools->runs.size(), 2u + 0u + 1u);
}

TEST_F(AppUpdatesTest, InstallSpeaksEachStageAfterTheLastAndHandsTheCheckedFileToTheInstaller) {
  find("1.2.0");
  tools->blocks = {{0, 100}, {10, 100}, {10, 100}, {99, 100}, {100, 100}};
  press_f12();
  window.run_background();
  install_now();
  EXPECT_TRUE(said(std::string("notify ") + DOWNLOADING));
  EXPECT_TRUE(said("status Downloading the Vellora update..."));
  // The progress, each percentage once.
  std::vector<std::string> progress;
  for (const auto& e : window.dialog.events)
    if (e.rfind("progress", 0) == 0) progress.push_back(e);
  EXPECT_EQ(progress,
            (std::vector<std::string>{"progress 0/100", "progress 10/100", "progress 99/100", "progress 100/100"}));
  // Nothing is said until the reader has finished announcing the Cancel button.
  EXPECT_TRUE(dialog_lines().empty());
  window.clock.pass(1.6);
  EXPECT_EQ(dialog_lines(), std::vector<std::string>{std::string("say ") + DOWNLOADING});
  // A reader that speaks the line for three seconds holds the next one back.
  window.clock.pass(0.2);
  ASSERT_NE(listener.open, nullptr);
  listener.open->note_sound(window.clock.clock + 3);
  window.clock.pass(3.5);
  EXPECT_EQ(dialog_lines().size(), 1u);
  window.clock.pass(0.6);
  EXPECT_EQ(dialog_lines(),
            (std::vector<std::string>{std::string("say ") + DOWNLOADING, std::string("say ") + CHECKING_STAGE}));
  EXPECT_TRUE(tools->starts.empty());
  // The controls go first, the warning once the reader has had its time for that.
  window.clock.pass(1.6);
  EXPECT_EQ(dialog_lines().back(), "nothing left");
  window.clock.pass(1.6);
  EXPECT_EQ(dialog_lines(),
            (std::vector<std::string>{std::string("say ") + DOWNLOADING, std::string("say ") + CHECKING_STAGE,
                                      "nothing left", "say " + READY_STAGE}));
  EXPECT_TRUE(said("status Installing the Vellora update..."));
  EXPECT_TRUE(said(std::string("notify ") + INSTALLING));
  EXPECT_TRUE(tools->starts.empty()) << "never over the warning";
  window.clock.pass(2);
  const std::string installer = updates_dir() + "/Vellora-Setup-1.2.0.exe";
  ASSERT_EQ(tools->starts, std::vector<std::string>{installer + " /VERYSILENT /RESTARTAPPLICATIONS /NORESTART"});
  EXPECT_EQ(tools->runs.back(), "hash aaaa") << "proved again while held";
  EXPECT_EQ(load_setting(INSTALLING_RECORD), "1.2.0|" + installer);
  EXPECT_EQ(tools->registrations, std::vector<std::string>{"--folder \"/work/My App\" --resume abc"});
  EXPECT_NE(log_text().find("registered to restart as: --folder \"/work/My App\" --resume abc"), std::string::npos);
  EXPECT_FALSE(window.ended == nullptr) << "the modal never ends: the installer closes the process";
}

TEST_F(AppUpdatesTest, AFailedDownloadForgetsTheOfferAndEndsWithTheReasonInTheDialog) {
  for (Outcome outcome : {Outcome::could_not_download, Outcome::wrong_checksum}) {
    const std::string sentence = outcome == Outcome::wrong_checksum ? WRONG_CHECKSUM : COULD_NOT_DOWNLOAD;
    window.events.clear();
    window.dialog.events.clear();
    save_setting(LAST_CHECKED.key, 5);
    find("1.2.0");
    tools->outcome = outcome;
    tools->reaches_checking = outcome == Outcome::wrong_checksum;
    press_f12();
    window.run_background();
    install_now();
    window.clock.pass(30);
    EXPECT_FALSE(updates->offer());
    EXPECT_EQ(load_setting(LAST_CHECKED.key), "");
    EXPECT_TRUE(said("notify " + sentence));
    const auto lines = dialog_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "offer close");
    EXPECT_EQ(lines.back(), "say " + sentence) << "the reason is the last thing heard";
    EXPECT_TRUE(tools->starts.empty());
    window.end(AppUpdateDecision::install);  // Close
    EXPECT_FALSE(updates->busy());
  }
}

TEST_F(AppUpdatesTest, CancelDuringTheDownloadKeepsTheOfferAndSaysSo) {
  find("1.2.0");
  tools->blocks = {{1, 0}, {2, 0}, {3, 0}};
  press_f12();
  window.run_background();
  window.press_install();
  // Cancel pressed: the flag is set and the modal ends with Later, before the thread reads.
  window.dialog.flag->store(true);
  window.end(AppUpdateDecision::later);
  window.run_background();
  window.clock.pass(30);
  EXPECT_TRUE(said(std::string("notify ") + CANCELLED_DOWNLOAD));
  EXPECT_TRUE(updates->offer()) << "F12 offers it again";
  EXPECT_TRUE(tools->starts.empty());
  EXPECT_TRUE(dialog_lines().empty()) << "nothing is said through a dialog that has gone";
  press_f12();
  EXPECT_TRUE(window.decision);
  EXPECT_EQ(tools->runs.front(), "check 1.0.0 skipped -");
  EXPECT_EQ(std::count_if(tools->runs.begin(), tools->runs.end(), [](auto& r) { return r.rfind("check", 0) == 0; }), 1);
}

TEST_F(AppUpdatesTest, CancelAfterTheFileProvedGoodButBeforeTheControlsWentInstallsNothing) {
  find("1.2.0");
  press_f12();
  window.run_background();
  install_now();
  window.clock.pass(1.6);  // DOWNLOADING said; CHECKING_STAGE waits its turn
  window.dialog.flag->store(true);
  window.end(AppUpdateDecision::later);
  window.clock.pass(30);
  EXPECT_TRUE(tools->starts.empty());
  EXPECT_TRUE(said(std::string("notify ") + CANCELLED_DOWNLOAD));
  EXPECT_NE(log_text().find("cancelled after the download, so nothing was installed"), std::string::npos);
  EXPECT_EQ(load_setting(INSTALLING_RECORD, ""), "");
}

TEST_F(AppUpdatesTest, AnInstallerThatWillNotStartUndoesEverythingAndSaysWhereTheFileIs) {
  struct Case {
    const char* why;
    std::optional<std::string> error;
    bool hash_matches;
  } cases[] = {
      {"the system refused", std::string("Access is denied."), true},
      {"the file changed after it was proved", std::nullopt, false},
  };
  for (const Case& c : cases) {
    window.events.clear();
    window.dialog.events.clear();
    tools->start_error = c.error;
    tools->hash_matches = c.hash_matches;
    find("1.2.0");
    press_f12();
    window.run_background();
    install_now();
    window.clock.pass(60);
    const std::string installer = updates_dir() + "/Vellora-Setup-1.2.0.exe";
    EXPECT_EQ(load_setting(INSTALLING_RECORD), "") << c.why;
    EXPECT_GE(tools->unregistered, 1) << c.why;
    EXPECT_FALSE(updates->offer()) << c.why;
    EXPECT_EQ(load_setting(LAST_CHECKED.key), "") << c.why;
    const std::string sentence = update_did_not_take("1.0.0", installer);
    EXPECT_TRUE(said("notify " + sentence)) << c.why;
    const auto lines = dialog_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "say " + sentence) << c.why;
    EXPECT_NE(log_text().find("could not start " + installer + ": "), std::string::npos) << c.why;
    window.end(AppUpdateDecision::install);
  }
}

TEST_F(AppUpdatesTest, ARestartLineWindowsCannotKeepIsLoggedAndTheInstallGoesOn) {
  window.window.folder = "/work/" + std::string(1100, 'x');
  find("1.2.0");
  press_f12();
  window.run_background();
  install_now();
  window.clock.pass(60);
  EXPECT_TRUE(tools->registrations.empty());
  EXPECT_EQ(tools->starts.size(), 1u);
  EXPECT_NE(log_text().find("the restart command line is 1128 characters, over the 1024 that Windows keeps"),
            std::string::npos)
      << log_text();

  // A run from the source registers nothing either.
  tools->is_packaged = false;
  EXPECT_EQ(tools->registrations.size(), 0u);
}

TEST_F(AppUpdatesTest, AResultArrivingAfterTheWindowClosedDoesNothing) {
  find("1.2.0");
  press_f12();
  updates->close();
  window.run_background();
  window.clock.pass(5);
  EXPECT_FALSE(window.decision);
  EXPECT_FALSE(said(std::string("notify ") + CHECKING));
  EXPECT_FALSE(window.clock.pending());
}

TEST_F(AppUpdatesTest, TheLaunchReportSaysWhetherTheUpdateTookOnce) {
  const std::string folder = updates_dir();
  struct Case {
    const char* why;
    std::string record, running;
    bool resumed;
    std::string sentence;  // empty: nothing said
    bool cleaned;
  } cases[] = {
      {"took, resumed", "1.2.0|C:\\u\\Vellora-Setup-1.2.0.exe", "1.2.0", true, just_updated("1.2.0", true), true},
      {"above the wanted", "1.2.0|C:\\x.exe", "1.3.0", false, just_updated("1.3.0", false), true},
      {"did not take", "1.2.0|C:\\x.exe", "1.1.0", false, update_did_not_take("1.1.0", "C:\\x.exe"), false},
      {"no path names the folder", "1.2.0|", "1.1.0", false, update_did_not_take("1.1.0", folder), false},
      {"no bar: all version", "1.2.0", "1.1.0", false, update_did_not_take("1.1.0", folder), false},
      {"unreadable wanted", "x|C:\\x.exe", "1.1.0", false, "", false},
      {"unreadable running", "1.2.0|C:\\x.exe", "?", false, "", false},
      {"nothing pending", "", "1.2.0", false, "", false},
  };
  tools->key = false;  // the report only
  for (const Case& c : cases) {
    window.events.clear();
    tools->cleaned.clear();
    save_setting(INSTALLING_RECORD, c.record);
    save_setting(SKIPPED.key, "1.1.5");
    tools->version = c.running;
    window.resumed = c.resumed;
    AppUpdates fresh(window, tools, opener_for(listener, window.clock));
    fresh.maybe_auto_check();
    window.clock.pass(4.1);
    EXPECT_EQ(load_setting(INSTALLING_RECORD), "") << c.why;
    std::vector<std::string> expected;
    if (c.cleaned) expected.push_back("surface");
    if (!c.sentence.empty()) expected.push_back("notify " + c.sentence);
    EXPECT_EQ(window.events, expected) << c.why;
    EXPECT_EQ(!tools->cleaned.empty(), c.cleaned) << c.why;
    EXPECT_EQ(load_setting(SKIPPED.key), c.cleaned ? "" : "1.1.5") << c.why;
  }
}

}  // namespace
}  // namespace vellora
