// Finding and starting applications: names folded and scored, the Start Menu's shortcuts
// (real files under ProgramData and AppData) and the simulated Apps folder indexed, the
// search path as the last resort, starting, the default browser, and the waits for the
// window an action brought up.
#include "selfdrive/apps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>

#include "platform/app_index.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "selfdrive/simulated_fixture.h"

namespace vellora::selfdrive {
namespace {

namespace fs = std::filesystem;
namespace sim = platform::simulated;

TEST(AppNames, Folding) {
  struct Case {
    const char* text;
    const char* folded;
  } cases[] = {
      {"Øresund Ølbryggeri", "oresund olbryggeri"},
      {"Café Crème", "cafe creme"},
      {"Notepad++ (x64) - Beta", "notepad   x64    beta"},  // runs beside spaces leave several
      {"  Word™  ", "wordtm"},
      {"\xef\xac\x81le", "file"},  // the fi ligature
      {"---", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fold(c.text), c.folded) << c.text;
}

TEST(AppNames, TheRareWordDecides) {
  // A hundred labels: half hold "common", one holds a word that "zyx" begins.
  std::vector<std::string> labels;
  for (int i = 0; i < 50; ++i) labels.push_back("common thing" + std::to_string(i));
  labels.push_back("zyxel");
  for (int i = 0; i < 49; ++i) labels.push_back("filler" + std::to_string(i));
  const std::vector<double> s = scores("zyx common", labels);
  EXPECT_NEAR(s[50], 0.73, 0.01) << "0.9 of the rare word's weight";
  EXPECT_NEAR(s[0], 0.19, 0.01) << "only the common word";
  EXPECT_EQ(s[60], 0);
  EXPECT_NEAR(likeness(U"abcd", U"bcde"), 0.75, 1e-9);
  EXPECT_GE(scores("7zip", {"7-Zip"})[0], 0.75) << "letter likeness catches what words miss";
}

class Finding : public vellora::testing::SimulatedDesktopTest {
 protected:
  void SetUp() override {
    SimulatedDesktopTest::SetUp();
    for (const char* name : {"ProgramData", "AppData", "PATH"}) saved_[name] = platform::env_var(name);
    platform::set_env_var("ProgramData", platform::path_string(base_ / "all"));
    platform::set_env_var("AppData", platform::path_string(base_ / "user"));
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) platform::set_env_var(name, value);
    SimulatedDesktopTest::TearDown();
  }
  fs::path shortcut(const std::string& root, const std::string& relative) {
    const fs::path path = base_ / root / "Microsoft" / "Windows" / "Start Menu" / "Programs" / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "shortcut";
    return path;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(Finding, ShortcutsAndTheAppsFolder) {
  const fs::path spotify = shortcut("user", "Spotify.lnk");
  shortcut("user", "Spotify/Uninstall Spotify.lnk");
  shortcut("all", "Spotify Help.url");
  shortcut("all", "Tools/Alpha Beta Gamma.LNK");
  const fs::path alpha = shortcut("user", "Alpha Beta.lnk");
  shortcut("all", "Readme.txt");
  sim::set_apps_folder({{"Spotify", "SpotifyAB.SpotifyMusic_zpdnekdrzrea0!Spotify"},
                        {"Calculator", "Microsoft.WindowsCalculator_8wekyb3d8bbwe!App"},
                        {"Calculator Help", "help!App"}});
  struct Case {
    const char* what;
    const char* name;
    std::vector<std::pair<std::string, std::string>> found;  // label, path
  } cases[] = {
      {"a perfect name answers alone, with the shortcut's path",
       "spotify",
       {{"Spotify", platform::path_string(spotify)}}},
      {"a Store app from the Apps folder",
       "CALCULATOR",
       {{"Calculator", "Microsoft.WindowsCalculator_8wekyb3d8bbwe!App"}}},
      {"equal scores: the shorter label first",
       "alpha",
       {{"Alpha Beta", platform::path_string(alpha)},
        {"Alpha Beta Gamma",
         platform::path_string(base_ / "all/Microsoft/Windows/Start Menu/Programs/Tools/Alpha Beta Gamma.LNK")}}},
      {"help and uninstallers are never offered", "help", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const AppMatch& m : find(c.name)) got.emplace_back(m.label, m.path);
    EXPECT_EQ(got, c.found) << c.what;
  }
  sim::set_apps_folder({}, false);
  EXPECT_EQ(find("calculator").size(), 0u) << "an unreadable Apps folder gives no items";
  EXPECT_EQ(find("spotify").size(), 1u) << "and the Start Menu still works";
}

TEST_F(Finding, TheSearchPathIsTheLastResortAndNeverTheCurrentFolder) {
  const fs::path bin = base_ / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "mytool") << "#!/bin/sh\n";
  std::ofstream(bin / "othertool.exe") << "MZ";
  std::ofstream(base_ / "decoy") << "#!/bin/sh\n";
  const std::string sep(1, platform::path_list_separator());
  platform::set_env_var("PATH", "." + sep + "relative/bin" + sep + platform::path_string(bin));
  const fs::path was = fs::current_path();
  fs::current_path(base_);
  const std::vector<AppMatch> tool = find("mytool");
  const std::vector<AppMatch> other = find("othertool");
  const std::vector<AppMatch> decoy = find("decoy");
  fs::current_path(was);
  EXPECT_EQ(tool, (std::vector<AppMatch>{{"mytool", platform::path_string(bin / "mytool"), 1.0}}));
  EXPECT_EQ(other, (std::vector<AppMatch>{{"othertool", platform::path_string(bin / "othertool.exe"), 1.0}}));
  EXPECT_TRUE(decoy.empty()) << "the current folder is never searched";
}

TEST_F(Finding, StartingAndTheDefaultBrowser) {
  const fs::path spotify = shortcut("user", "Spotify.lnk");
  start(platform::path_string(spotify));
  start("Microsoft.WindowsCalculator_8wekyb3d8bbwe!App");
  EXPECT_EQ(sim::started(),
            (std::vector<std::string>{platform::path_string(spotify),
                                      "shell:AppsFolder\\Microsoft.WindowsCalculator_8wekyb3d8bbwe!App"}));
  sim::set_start_refused("The system cannot find the file specified.");
  EXPECT_THROW(start("nothing"), std::runtime_error);

  struct Command {
    const char* command;
    const char* program;
  } commands[] = {
      {"\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"",
       "C:\\Program Files\\Mozilla Firefox\\firefox.exe"},
      {"C:\\Apps\\browser.exe %1", "C:\\Apps\\browser.exe"},
      {"\"\" %1", ""},
  };
  for (const auto& c : commands) EXPECT_EQ(command_program(c.command), c.program) << c.command;

  EXPECT_EQ(default_browser(), std::nullopt) << "no association";
  sim::set_url_association("FirefoxURL", "\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -url \"%1\"");
  EXPECT_EQ(default_browser(), "firefox") << "without version information, the file name";
  sim::set_file_description("C:\\Program Files\\Mozilla Firefox\\firefox.exe", "Firefox");
  EXPECT_EQ(default_browser(), "Firefox");
  sim::set_url_association("FirefoxURL", std::nullopt);
  EXPECT_EQ(default_browser(), std::nullopt) << "the command key is missing";
  EXPECT_EQ(app_name("C:\\Tools\\my.tool.exe"), "my.tool");
  EXPECT_EQ(app_name(""), "");
}

TEST_F(Finding, WaitingForTheWindowAnActionBroughtUp) {
  const auto browser = sim::add_window({.title = "News - Browser", .process_id = 20});
  const auto editor = sim::add_window({.title = "Notes", .process_id = 30});
  sim::set_foreground(browser);
  const auto before = window_titles();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before.front().first, browser) << "the window in front first";

  // A link opened in a new tab of the browser already in front retitles it; a tooltip of
  // the shell, which is ignored, appears first.
  std::thread later([&] {
    sim::add_window({.title = "Tooltip", .process_id = 7});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    auto w = *sim::window_now(browser);
    w.title = "Weather - Browser";
    sim::set_window(browser, w);
  });
  const auto shown = wait_for_shown_window(before, browser, 3, 0.05, 7);
  later.join();
  EXPECT_EQ(shown, (Shown{browser, true}));

  // A window that opens behind the one in front.
  const auto now = window_titles();
  sim::set_foreground(editor);
  const auto behind = sim::add_window({.title = "Download", .process_id = 20});
  sim::raise_window(editor);
  EXPECT_EQ(wait_for_shown_window(now, editor, 1, 0.05), (Shown{behind, false}));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(wait_for_new_window(visible_windows(), 1.0, 0.4), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  int polls = 0;
  EXPECT_THROW(wait_for_new_window(visible_windows(), 5, 0.01,
                                   [&] {
                                     if (++polls == 3) throw std::runtime_error("stopped");
                                   }),
               std::runtime_error)
      << "the run's stop check at each poll";

  // A pause the check holds counts toward no limit: a window that comes a moment after it
  // is still found, although the pause alone outlasted the wait.
  int checks = 0;
  const auto shown_late = wait_for_new_window(visible_windows(), 0.5, 0.05, [&] {
    if (++checks == 1) std::this_thread::sleep_for(std::chrono::milliseconds(800));
    if (checks == 3) sim::add_window({.title = "Late", .process_id = 31});
  });
  EXPECT_TRUE(shown_late.has_value()) << checks << " checks";
}

}  // namespace
}  // namespace vellora::selfdrive
