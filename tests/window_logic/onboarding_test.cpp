// First-run setup over a scripted window: which steps run, what they say, when Claude Code
// restarts and where, and what is saved; links are made for real in a temporary home.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>

#include "platform/environment.h"
#include "platform/files.h"
#include "processes/launcher.h"
#include "projects/folder_links.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "window_logic/dialogs/onboarding.h"

using namespace vellora;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A window whose dialogs answer from scripts and which records what it is asked to do.
class ScriptedWindow : public OnboardingHost {
 public:
  std::string folder, home;
  bool engine = true;
  bool in_progress = false;
  json account = {{"loggedIn", false}};
  std::deque<SignInAnswerText> sign_ins;
  std::deque<FolderChoice> folders;
  std::deque<std::optional<std::string>> browsed;
  std::optional<std::pair<bool, bool>> features;  // nothing: Escape
  std::pair<bool, bool> switches{false, false};
  bool terminal_opens = true;

  std::vector<std::string> said;      // "speaker: text"
  std::vector<std::string> restarts;  // the folders restarted in
  std::vector<std::string> steps;     // the dialogs shown, with their words
  int update_checks = 0;
  int welcomes = 0;
  std::deque<std::function<void()>> posted;

  void run_posted() {
    while (!posted.empty()) {
      auto work = std::move(posted.front());
      posted.pop_front();
      work();
    }
  }

  std::string cwd() const override { return folder; }
  std::string home_folder() const override { return home; }
  bool has_engine() const override { return engine; }
  bool conversation_in_progress() const override { return in_progress; }
  void restart_engine(const std::string& where) override {
    restarts.push_back(where);
    folder = where;
  }
  void notify(const std::string& text, const std::string& speaker) override { said.push_back(speaker + ": " + text); }
  void set_status(const std::string& text) override { steps.push_back("status " + text); }
  void focus_input() override { steps.push_back("focus input"); }
  void speak_held_welcome() override { ++welcomes; }
  void run_update_checks() override { ++update_checks; }
  std::pair<bool, bool> background_switches() const override { return switches; }
  void set_background(bool launcher_on, bool assistant_on) override {
    steps.push_back("background " + std::to_string(launcher_on) + std::to_string(assistant_on));
  }
  void links_problems(const std::vector<std::string>& problems) override {
    for (const auto& p : problems) said.push_back("links: " + p);
  }
  void probe_account(std::function<void(const json&)> done) override {
    posted.push_back([this, done] { done(account); });
  }
  void post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  SignInAnswerText sign_in(const std::string& after, const std::string& intro, const std::string& cancel) override {
    steps.push_back("sign in [" + intro + "] [" + cancel + "] [" + after + "]");
    auto answer = sign_ins.empty() ? SignInAnswerText{"cancelled", std::nullopt} : sign_ins.front();
    if (!sign_ins.empty()) sign_ins.pop_front();
    return answer;
  }
  FolderChoice choose_folder() override {
    steps.push_back("folder dialog");
    auto answer = folders.empty() ? FolderChoice{"closed", "", false, false} : folders.front();
    if (!folders.empty()) folders.pop_front();
    return answer;
  }
  std::optional<std::string> browse_folder(const std::string& title, const std::string& start) override {
    steps.push_back("browse [" + title + "] from " + start);
    auto answer = browsed.empty() ? std::nullopt : browsed.front();
    if (!browsed.empty()) browsed.pop_front();
    return answer;
  }
  std::optional<std::pair<bool, bool>> choose_features(bool launcher_on, bool assistant_on) override {
    steps.push_back("features " + std::to_string(launcher_on) + std::to_string(assistant_on));
    return features;
  }
  std::optional<std::string> login_terminal_command() override {
    return std::string("\"/opt/claude/claude\" ") + LOGIN_TERMINAL_ARGS;
  }
  bool open_terminal(const std::string& command) override {
    steps.push_back("terminal " + command);
    return terminal_opens;
  }
};

class OnboardingTest : public vellora::testing::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    window.home = platform::path_string(base_ / "home");
    window.folder = window.home;
    fs::create_directories(window.home);
    vellora::testing::set_env("HOME", window.home);
    vellora::testing::set_env("XDG_CONFIG_HOME", platform::path_string(base_ / "home" / ".config"));
    recommended = platform::path_string(base_ / "home" / "ClaudeProjects");
  }
  // Runs setup to its end, as the GUI thread's queue would.
  void run() {
    onboarding.maybe_start();
    window.run_posted();
  }
  std::string saved_root() {
    auto v = load_setting(PROJECTS_ROOT.key);
    return v.is_string() ? v.get<std::string>() : "";
  }
  FolderChoice home_choice(bool shortcut = false, bool pin = false) { return {"home", recommended, shortcut, pin}; }

  ScriptedWindow window;
  Onboarding onboarding{window};
  std::string recommended;
};

const std::string NOT_SIGNED_IN_INTRO =
    "You are not signed in to a Claude account yet. Press Continue to sign in now, or Later to do it from the Claude "
    "menu another time.";

}  // namespace

TEST_F(OnboardingTest, AFirstRunOffersTheSignInThenTheFolderThenTheFeatures) {
  window.sign_ins = {{"signed in", json{{"loggedIn", true}, {"email", "ann@example.com"}}}};
  window.folders = {home_choice()};
  window.features = std::pair{true, false};
  EXPECT_TRUE(onboarding_needed());
  run();
  EXPECT_EQ(window.steps, (std::vector<std::string>{"sign in [" + NOT_SIGNED_IN_INTRO +
                                                        "] [&Later] [Next, choose where your "
                                                        "projects are kept.]",
                                                    "folder dialog", "features 00", "background 10", "status Ready"}));
  EXPECT_TRUE(fs::is_directory(recommended));
  EXPECT_EQ(saved_root(), recommended);
  EXPECT_EQ(load_setting(ONBOARDING_COMPLETE.key), true);
  EXPECT_FALSE(onboarding_needed());
  // The window sat on the home folder: it moved to the new folder, restarting once, which
  // also picks up the new sign-in.
  EXPECT_EQ(window.restarts, std::vector<std::string>{recommended});
  EXPECT_EQ(window.said, std::vector<std::string>{"Project folder: Your project folder is set to " + recommended +
                                                  ". You are working there now."});
  EXPECT_FALSE(onboarding.active);
  EXPECT_EQ(window.update_checks, 1);
  EXPECT_EQ(window.welcomes, 0) << "not ready yet: the window speaks it at the next ready";
  // Nothing is owed any more.
  window.steps.clear();
  run();
  EXPECT_TRUE(window.steps.empty());
}

TEST_F(OnboardingTest, WhoIsSignedInDecidesTheIntroductionAndWhetherClaudeRestarts) {
  struct Case {
    const char* name;
    json account;
    std::string folder;  // where the window sits: "home" or a project
    std::string outcome;
    std::string intro, cancel;
    std::vector<std::string> restarts;  // "project" or "new"
  };
  const std::string signed_in_intro =
      "You are signed in as ann@example.com. To switch to a different Claude account, press Continue. Otherwise "
      "press Keep this account.";
  const std::vector<Case> cases = {
      {"signed in, kept, on home",
       {{"loggedIn", true}, {"email", "ann@example.com"}},
       "home",
       "cancelled",
       signed_in_intro,
       "&Keep this account",
       {"new"}},
      {"signed in, kept, on a project",
       {{"loggedIn", true}, {"email", "ann@example.com"}},
       "project",
       "cancelled",
       signed_in_intro,
       "&Keep this account",
       {}},
      {"signed in without an email",
       {{"loggedIn", true}},
       "project",
       "cancelled",
       "You are signed in. To switch to a different Claude account, press Continue. Otherwise press Keep this "
       "account.",
       "&Keep this account",
       {}},
      {"an error record is not signed in",
       {{"error", "Claude returned no output."}},
       "project",
       "cancelled",
       NOT_SIGNED_IN_INTRO,
       "&Later",
       {}},
      {"signing in on a project restarts there once",
       {{"loggedIn", false}},
       "project",
       "signed in",
       NOT_SIGNED_IN_INTRO,
       "&Later",
       {"project"}},
      {"signing in on home restarts once, in the new folder",
       {{"loggedIn", false}},
       "home",
       "signed in",
       NOT_SIGNED_IN_INTRO,
       "&Later",
       {"new"}},
  };
  const std::string project = platform::path_string(base_ / "work" / "app");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    save(ONBOARDING_COMPLETE, false);
    save(PROJECTS_ROOT, nullptr);
    ScriptedWindow fresh;
    window = fresh;
    window.home = platform::path_string(base_ / "home");
    window.folder = c.folder == "home" ? window.home : project;
    window.account = c.account;
    window.sign_ins = {{c.outcome, std::nullopt}};
    window.folders = {home_choice()};
    run();
    ASSERT_FALSE(window.steps.empty());
    EXPECT_EQ(window.steps.front(),
              "sign in [" + c.intro + "] [" + c.cancel + "] [Next, choose where your projects are kept.]");
    std::vector<std::string> expected;
    for (const auto& r : c.restarts) expected.push_back(r == "new" ? recommended : project);
    EXPECT_EQ(window.restarts, expected);
    EXPECT_EQ(load_setting(ONBOARDING_COMPLETE.key), true);
  }
}

TEST_F(OnboardingTest, TheFolderLoopAsksAgainUntilAFolderIsChosenOrTheDialogIsClosed) {
  const std::string chosen = platform::path_string(base_ / "elsewhere");
  fs::create_directories(chosen);
  // A file where the recommended folder should go: it cannot be made.
  std::ofstream(platform::to_path(recommended)) << "in the way";
  window.sign_ins = {{"cancelled", std::nullopt}};
  window.folders = {home_choice(), {"browse", recommended, false, false}, {"browse", recommended, false, false}};
  window.browsed = {std::nullopt, chosen};
  window.features = std::nullopt;  // Escape: the switches stay
  run();
  EXPECT_EQ(std::count(window.steps.begin(), window.steps.end(), "folder dialog"), 3);
  EXPECT_EQ(std::count(window.steps.begin(), window.steps.end(),
                       "browse [Choose or create your Claude project folder] from " + window.home),
            2);
  ASSERT_FALSE(window.said.empty());
  EXPECT_EQ(window.said.front().rfind("Project folder: Could not create the folder " + recommended + ": ", 0), 0u)
      << window.said.front();
  EXPECT_EQ(saved_root(), chosen);
  EXPECT_EQ(std::count_if(window.steps.begin(), window.steps.end(),
                          [](const std::string& s) { return s.rfind("background", 0) == 0; }),
            0);

  // Closing the folder dialog ends setup without the features; the next run asks only for
  // the folder.
  save(PROJECTS_ROOT, nullptr);
  window.steps.clear();
  window.folders = {{"closed", recommended, false, false}};
  run();
  EXPECT_EQ(window.steps, (std::vector<std::string>{"folder dialog", "status Ready"}));
  EXPECT_TRUE(onboarding_needed());
  window.steps.clear();
  window.folders = {{"closed", recommended, false, false}};
  run();
  EXPECT_EQ(window.steps, (std::vector<std::string>{"folder dialog", "status Ready"})) << "no second sign-in offer";
}

TEST_F(OnboardingTest, TheTerminalFallbackRunsClaudeCodeByItsFullPath) {
  for (bool opens : {true, false}) {
    SCOPED_TRACE(opens ? "opened" : "refused");
    window.said.clear();
    window.steps.clear();
    window.terminal_opens = opens;
    window.sign_ins = {{"terminal", std::nullopt}};
    onboarding.on_login_account();
    const std::string command = "\"/opt/claude/claude\" --ax-screen-reader /login";
    EXPECT_EQ(window.steps, (std::vector<std::string>{"sign in [] [Cancel] []", "terminal " + command, "focus input"}));
    ASSERT_EQ(window.said.size(), 1u);
    EXPECT_EQ(window.said[0], opens ? "Sign in: A terminal has opened. Follow its prompts to finish signing in, then "
                                      "return to Vellora. If a conversation was already running, start a new one "
                                      "after you sign in."
                                    : "Sign in: Could not open a terminal automatically. Open a terminal yourself and "
                                      "run: " +
                                          command);
  }
}

TEST_F(OnboardingTest, LoggingInFromTheMenuRestartsOnlyWithoutAConversation) {
  struct Case {
    bool in_progress;
    std::string outcome;
    std::string after;
    std::size_t restarts;
  } cases[] = {{false, "signed in", "", 1},
               {true, "signed in", "Start a new conversation, with Control+N, to use this account.", 0},
               {false, "cancelled", "", 0}};
  for (const Case& c : cases) {
    window.steps.clear();
    window.restarts.clear();
    window.in_progress = c.in_progress;
    window.sign_ins = {{c.outcome, std::nullopt}};
    onboarding.on_login_account();
    EXPECT_EQ(window.steps, (std::vector<std::string>{"sign in [] [Cancel] [" + c.after + "]", "focus input"}));
    EXPECT_EQ(window.restarts.size(), c.restarts);
  }
}
