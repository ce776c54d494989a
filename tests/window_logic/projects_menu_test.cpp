// The Projects menu's behaviour on a real projects folder in a temporary place: what it
// lists (and what it must not: hidden folders, files, links to folders), the names it
// refuses, the hub rule, the folder actions and the Assistant item, through a window that
// records what it was asked.
#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/files.h"
#include "projects/project_tools.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "window_logic/gui_queue.h"
#include "window_logic/main_window/projects_menu.h"
#include "window_logic/scripted_projects_window.h"

using namespace vellora;
using vellora::test::GuiQueue;
using vellora::test::ScriptedWindow;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class ProjectsMenuTest : public vellora::testing::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    root = base_ / "Projects";
    fs::create_directories(root);
  }
  std::string make(const std::string& name) {
    fs::create_directories(root / name);
    return platform::path_string(root / name);
  }
  std::string path(const std::string& name) { return platform::path_string(root / name); }
  void use_root() { save(PROJECTS_ROOT, platform::path_string(root)); }
  // A link to a folder outside the root, named `name`, or false where links cannot be made.
  bool link(const std::string& name) {
    const fs::path outside = base_ / "elsewhere";
    fs::create_directories(outside);
    std::error_code error;
    fs::create_directory_symlink(outside, root / name, error);
    return !error;
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& item : logic.items()) out.push_back(item.label);
    return out;
  }
  fs::path root;
  ScriptedWindow window;
  GuiQueue gui;
  AssistantActions assistant{[] { return false; }, [] {}};
  ProjectsMenuLogic logic{
      window, gui.poster(),
      AssistantActions{[this] { return assistant.ask_peers(); }, [this] { assistant.start_background(); }}};
};

TEST_F(ProjectsMenuTest, ListsRealProjectFoldersInPlainCharacterOrder) {
  EXPECT_TRUE(labels().empty()) << "no root set";
  save(PROJECTS_ROOT, platform::path_string(base_ / "missing"));
  EXPECT_TRUE(labels().empty()) << "a root that is not a folder";
  use_root();
  EXPECT_TRUE(labels().empty());
  for (const char* name : {"apple", "Zebra", ".git", "Tom & Jerry"}) make(name);
  std::ofstream(root / "notes.txt") << "a file is no project";
  const bool linked = link("Linked");
  EXPECT_EQ(labels(), (std::vector<std::string>{"Tom && Jerry", "Zebra", "apple"}));
  if (!linked) GTEST_LOG_(INFO) << "links cannot be made here; the link case was not tried";
  const auto items = logic.items();
  EXPECT_EQ(items[0].path, path("Tom & Jerry"));
  EXPECT_EQ(items[0].help, items[0].path);
  make("Bakery");  // made while the window is open: listed at the next opening
  EXPECT_EQ(labels(), (std::vector<std::string>{"Bakery", "Tom && Jerry", "Zebra", "apple"}));
}

TEST_F(ProjectsMenuTest, ALinkToAFolderIsNeverOpened) {
  use_root();
  if (!link("Linked")) GTEST_SKIP() << "links cannot be made here";
  window.folder = platform::path_string(base_);
  logic.open(path("Linked"));
  EXPECT_TRUE(window.launched.empty());
  EXPECT_TRUE(window.restarted.empty());
  ASSERT_EQ(window.notices.size(), 1u);
  EXPECT_EQ(window.notices[0].first, PROJECTS_SPEAKER);
  // Nor is one offered when a new project would take its name.
  window.typed_names = {"Linked"};
  window.open_existing = true;
  logic.on_new_project();
  EXPECT_EQ(window.existing_questions, 0);
  EXPECT_TRUE(window.launched.empty());
}

TEST_F(ProjectsMenuTest, NamesThatCannotBeFoldersAreRefusedWithTheSentence) {
  const std::string avoid = " is not a valid folder name. Avoid these characters: < > : \" / \\ | ? *";
  for (const char* bad : {"a:b",      "..",    ".",          "what?",     "x*y",       "back\\slash", "for/ward",
                          "pipe|d",   "<tag>", "say \"hi\"", "CON",       "con",       "Nul.txt",     "COM1",
                          "lpt9.log", "aux.",  "trailing.",  "trailing ", "tab\there", "bell\x07"}) {
    SCOPED_TRACE(bad);
    const auto refusal = name_refusal(bad);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal, "\"" + std::string(bad) + "\"" + avoid);
  }
  for (const char* good : {"Garden", "COM10", "console", "LPT", "my.project", "Tom & Jerry", "Café"}) {
    EXPECT_EQ(name_refusal(good), std::nullopt) << good;
  }
}

TEST_F(ProjectsMenuTest, TheHubIsTheProjectsFolderItselfHoweverItIsWritten) {
  const std::string r = platform::path_string(root);
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  EXPECT_TRUE(on_hub(r, r));
  EXPECT_TRUE(on_hub(r + sep, r));
  EXPECT_TRUE(on_hub(r + sep + "." + sep + "sub" + sep + "..", r));
  EXPECT_FALSE(on_hub(r + sep + "sub", r));
  EXPECT_FALSE(on_hub(r, std::nullopt));
  EXPECT_FALSE(on_hub(r, std::string()));
  std::string upper = r;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
#ifdef _WIN32
  EXPECT_TRUE(on_hub(upper, r)) << "Windows folds letter case in every folder comparison";
#else
  EXPECT_FALSE(on_hub(upper, r));
#endif
}

TEST_F(ProjectsMenuTest, AProjectOpensInPlaceOnlyFromTheHubAndNotInTheLauncher) {
  use_root();
  const std::string garden = make("Garden");
  struct Case {
    const char* name;
    std::string cwd;
    bool launcher;
    bool in_place;
  };
  const Case cases[] = {
      {"a window on the projects folder", platform::path_string(root), false, true},
      {"the Project Launcher on the projects folder", platform::path_string(root), true, false},
      {"a window on another folder", make("Orchard"), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.launched.clear();
    window.restarted.clear();
    window.folder = c.cwd;
    window.launcher = c.launcher;
    logic.open(garden);
    EXPECT_EQ(window.restarted, c.in_place ? std::vector<std::string>{garden} : std::vector<std::string>{});
    EXPECT_EQ(window.launched, c.in_place ? std::vector<std::string>{} : std::vector<std::string>{garden});
  }
  window.launched.clear();
  window.folder = platform::path_string(base_);
  window.launch_failure = "The system cannot find the file specified.";
  EXPECT_FALSE(logic.open_in_new_window(garden));
  ASSERT_EQ(window.notices.size(), 1u);
  EXPECT_EQ(window.notices[0], std::make_pair(std::string(PROJECTS_SPEAKER),
                                              "Could not open " + garden +
                                                  " in a new window: The system cannot find the file specified."));
}

TEST_F(ProjectsMenuTest, CreatingAProjectMakesItsFolderAndOpensItBeside) {
  use_root();
  window.folder = platform::path_string(root);  // even from the hub, never in place
  window.typed_names = {"  Seed Bank  "};
  logic.on_new_project();
  EXPECT_TRUE(fs::is_directory(root / "Seed Bank"));
  EXPECT_EQ(window.launched, std::vector<std::string>{path("Seed Bank")});
  EXPECT_TRUE(window.restarted.empty());
  EXPECT_EQ(window.said, std::vector<std::string>{"Created project Seed Bank. Opening it in a new window."});

  struct Case {
    const char* typed;
    bool open_existing;
    std::size_t notices;
    std::size_t launched;
    int questions;
  };
  const Case cases[] = {
      {"   ", false, 0, 0, 0},        // only spaces: nothing at all
      {"a:b", false, 1, 0, 0},        // refused
      {"Seed Bank", false, 0, 0, 1},  // exists: asked, No
      {"Seed Bank", true, 0, 1, 1},   // exists: asked, Yes opens it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    window.notices.clear();
    window.launched.clear();
    window.existing_questions = 0;
    window.typed_names = {c.typed};
    window.open_existing = c.open_existing;
    logic.on_new_project();
    EXPECT_EQ(window.notices.size(), c.notices);
    EXPECT_EQ(window.launched.size(), c.launched);
    EXPECT_EQ(window.existing_questions, c.questions);
    for (const auto& notice : window.notices) EXPECT_EQ(notice.first, NEW_PROJECT_SPEAKER);
  }
  EXPECT_FALSE(fs::exists(root / "a:b"));
}

TEST_F(ProjectsMenuTest, CreatingAProjectWithoutAProjectsFolderAsksForOneFirst) {
  const std::string chosen = platform::path_string(root);
  window.chosen_folders = {chosen};
  window.typed_names = {std::nullopt};  // the name is cancelled
  logic.on_new_project();
  EXPECT_EQ(window.chooser_titles, std::vector<std::string>{CHOOSE_NEW_ROOT_TITLE});
  EXPECT_EQ(window.roots_set, std::vector<std::string>{chosen});
  EXPECT_EQ(projects_root(), chosen) << "the new root stays saved";
  EXPECT_TRUE(window.launched.empty());
  // Cancelling the folder chooser stops before the name is asked.
  save(PROJECTS_ROOT, nullptr);
  window.typed_names = {"Never asked"};
  logic.on_new_project();
  EXPECT_EQ(window.typed_names.size(), 1u);
}

TEST_F(ProjectsMenuTest, TheFolderActions) {
  // Showing the folder with none set, then with one, then when the shell fails.
  logic.on_show_root();
  ASSERT_EQ(window.notices.size(), 1u);
  EXPECT_EQ(window.notices[0], std::make_pair(std::string(PROJECTS_FOLDER_SPEAKER), std::string(NO_PROJECTS_FOLDER)));
  use_root();
  logic.on_show_root();
  EXPECT_EQ(window.shown, std::vector<std::string>{platform::path_string(root)});
  window.shows_folders = false;
  logic.on_show_root();
  EXPECT_EQ(window.notices.back().second, "Could not open the projects folder: no file manager answered.");

  // Setting the folder: Cancel changes nothing; OK saves it and says so.
  logic.on_set_root();
  EXPECT_TRUE(window.roots_set.empty());
  const std::string other = platform::path_string(base_ / "Other");
  window.chosen_folders = {other};
  logic.on_set_root();
  EXPECT_EQ(window.roots_set, std::vector<std::string>{other});
  EXPECT_EQ(window.said.back(), "Projects folder set to " + other + ".");

  // Opening any folder: always a new window, whatever the hub rule would say.
  window.folder = other;
  window.chosen_folders = {other};
  logic.on_open_folder();
  EXPECT_EQ(window.launched, std::vector<std::string>{other});
  EXPECT_EQ(window.said.back(), "Opening a new window.");
  EXPECT_EQ(window.chooser_titles.back(), CHOOSE_PROJECT_TITLE);
}

TEST_F(ProjectsMenuTest, TheAssistantIsAskedForFirstAndStartedOnlyWhenNoneAnswers) {
  struct Case {
    const char* name;
    bool showing;
    const char* start_failure;
    std::vector<std::string> said;
    std::size_t notices;
  };
  const Case cases[] = {
      {"a background process shows it", true, nullptr, {}, 0},
      {"none runs: one is started", false, nullptr, {"Opening the Assistant."}, 0},
      {"none runs and none starts", false, "Access is denied.", {"Opening the Assistant."}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.said.clear();
    window.notices.clear();
    std::atomic<int> starts{0};
    std::atomic<bool> asked{false};
    assistant.ask_peers = [&] {
      asked = true;
      return c.showing;
    };
    assistant.start_background = [&, failure = c.start_failure] {
      ++starts;
      if (failure) throw std::runtime_error(failure);
    };
    logic.open_assistant();
    const std::size_t before = gui.ran();
    ASSERT_TRUE(gui.run_until([&] { return gui.ran() == before + c.said.size() + c.notices; }));
    // A background that answers is never started; otherwise one start follows the words.
    ASSERT_TRUE(
        vellora::testing::wait_until([&] { return asked.load() && starts.load() == (c.showing ? 0 : 1); }, 30s));
    EXPECT_EQ(window.said, c.said);
    ASSERT_EQ(window.notices.size(), c.notices);
    if (c.notices) {
      EXPECT_EQ(window.notices[0],
                std::make_pair(std::string(ASSISTANT_SPEAKER),
                               std::string("The Assistant could not be started: Access is denied.")));
    }
  }
}

}  // namespace
