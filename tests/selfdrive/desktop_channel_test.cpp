// The desktop channel and the rehearsal channel on the simulated desktop: the windows
// listed, looks and their narrowings, reading words and one control, pictures with their
// outlines and renumbering, points of numbered controls, what is in front, listening,
// the tray, and a rehearsal that records instead of acting.
#include "selfdrive/desktop_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process_info.h"
#include "selfdrive/simulated_fixture.h"
#include "selfdrive/uia_words.h"

namespace vellora::selfdrive {
namespace {

namespace sim = platform::simulated;
using platform::ScreenRect;
using platform::WindowHandle;

constexpr platform::ClientFrame FRAME = vellora::testing::TEST_FRAME;

// Rows 6 pixels apart, so that forty fit the client area.
ScreenRect row(int n) { return vellora::testing::row(n, 6, 5); }
sim::Element button(const std::string& name, int n) { return vellora::testing::button(name, n, 6, 5); }

std::vector<sim::Element> buttons(int count) {
  std::vector<sim::Element> out;
  for (int i = 0; i < count; ++i) out.push_back(button("Track " + std::to_string(i + 1), i));
  return out;
}

Target target_of(WindowHandle w, const std::string& name = "Player") { return Target(w, name); }

class Desktop : public vellora::testing::SimulatedDesktopTest {
 protected:
  void SetUp() override {
    SimulatedDesktopTest::SetUp();
    sim::set_process_path(50, "C:\\Program Files\\Player\\Player.exe");
    sim::set_file_description("c:\\program files\\player\\player.exe", "Music Player");
  }
  WindowHandle window(std::vector<sim::Element> children, sim::Window more = {}) {
    if (more.title.empty()) more.title = "Player";
    more.client = FRAME;
    more.process_id = more.process_id ? more.process_id : 50;
    more.pixels = sim::solid(400, 300, 10, 20, 30);
    more.pixels->bgra[4 * 997] = 1;
    const WindowHandle w = sim::add_window(more);
    sim::set_elements(w, {.control_type = CONTROL_WINDOW, .name = more.title, .children = std::move(children)});
    return w;
  }
  DesktopChannel channel_{"vellora.exe"};
};

TEST_F(Desktop, WhichWindowsAreListed) {
  sim::set_process_path(60, "C:\\Tools\\Vellora.exe");
  sim::set_process_path(70, "C:\\Windows\\ApplicationFrameHost.exe");
  sim::set_process_path(71, "C:\\Program Files\\WindowsApps\\Calculator.exe");
  const WindowHandle player = window({});
  window({}, {.owner = player, .title = "Settings"});
  window({}, {.title = " "});
  sim::add_window({.title = "", .process_id = 50});
  sim::add_window({.cloak = 2u, .title = "Suspended", .process_id = 50});
  sim::add_window({.class_name = "Progman", .title = "Program Manager", .process_id = 50});
  sim::add_window({.class_name = "Shell_TrayWnd", .title = "Taskbar", .process_id = 50});
  sim::add_window({.title = "Own window", .process_id = platform::current_process_id()});
  sim::add_window({.title = "Another copy", .process_id = 60});
  const WindowHandle store =
      sim::add_window({.class_name = STORE_FRAME_CLASS, .title = "Calculator", .process_id = 70});
  sim::add_window({.parent = store, .class_name = STORE_CORE_CLASS, .process_id = 71});
  const WindowHandle closed_store =
      sim::add_window({.class_name = STORE_FRAME_CLASS, .title = "Settings", .process_id = 70});
  sim::set_foreground(player);
  std::vector<std::string> listed;
  for (const Target& t : channel_.list_targets()) listed.push_back(t.listing());
  EXPECT_EQ(listed, (std::vector<std::string>{
                        std::to_string(player) + ": Player (app: Music Player)",
                        std::to_string(closed_store) + ": Settings",
                        std::to_string(store) + ": Calculator (app: calculator)",
                        std::to_string(player + 8) + ":   (app: Music Player)",
                    }));
}

TEST_F(Desktop, ALookAndItsNarrowings) {
  const WindowHandle w = window(buttons(40));
  const Target t = target_of(w);
  struct Case {
    const char* what;
    std::optional<std::string> containing;
    std::optional<std::string> within;
    std::vector<std::string> has;
    std::vector<std::string> lacks;
  } cases[] = {
      {"words that match nothing",
       "Nothing",
       std::nullopt,
       {"Window: Player\nNone of the 40 things that can be acted on mention 'Nothing'. Look again without containing "
        "to see them all."},
       {"Use activate"}},
      {"a dialog when none is open",
       std::nullopt,
       "dialog",
       {"Window: Player\nNo dialog is open in this window, so this is all of it.\n40 things can be acted on, by "
        "number:",
        "That is a long list. For the WORDS on screen rather than something to press, read with containing is usually "
        "the better tool.\nUse activate"},
       {"look again with within"}},
      {"eleven of forty keep their whole-window numbers",
       "Track 3",
       std::nullopt,
       {"11 of the 40 things that can be acted on mention 'Track 3', by number:\n  3: button 'Track 3'\n  30: button "
        "'Track 30'\n",
        "  39: button 'Track 39'\nThe numbers are the whole window's, so the ones left out keep theirs. Look again "
        "without containing to see them.\nUse activate with the number"},
       {"long list"}},
      {"all forty: both long-list sentences",
       std::nullopt,
       std::nullopt,
       {"To work in a dialog, or around wherever focus is, look again with within.\nUse activate"},
       {}},
  };
  for (const auto& c : cases) {
    const Reading r = channel_.describe(t, c.containing, c.within);
    EXPECT_FALSE(r.empty) << c.what;
    for (const std::string& part : c.has) EXPECT_NE(r.text.find(part), std::string::npos) << c.what << "\n" << r.text;
    for (const std::string& part : c.lacks) EXPECT_EQ(r.text.find(part), std::string::npos) << c.what;
    EXPECT_EQ(channel_.numbered(t, 40), (std::pair<int, std::string>{CONTROL_BUTTON, "Track 40"})) << c.what;
  }
  EXPECT_EQ(channel_.numbered(Target("x", "Player"), 1), std::nullopt);
  try {
    channel_.describe(t, std::nullopt, std::string("menu"));
    ADD_FAILURE();
  } catch (const ChannelError& e) {
    EXPECT_STREQ(e.what(), "within can only be dialog or focus, not 'menu'.");
  }
}

TEST_F(Desktop, TargetsThatCannotBeRead) {
  const WindowHandle w = window({});
  const struct {
    Target target;
    const char* error;
  } cases[] = {
      {Target("notepad", "Notes"), "notepad is not a window."},
      // Twenty digits past the largest handle.
      {Target("99999999999999999999", "Notes"), "99999999999999999999 is not a window."},
      {Target(0xDEAD0, "Notes"), "The window Notes has closed since it was listed."},
      {Target(sim::add_window({.title = "Untreed"}), "Untreed"), "Could not read the window: no element for window"},
  };
  for (const auto& c : cases) {
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { channel_.describe(c.target); }, [&] { channel_.read(c.target); }}) {
      try {
        call();
        ADD_FAILURE() << c.error;
      } catch (const ChannelError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
      }
    }
  }
  const Reading empty = channel_.describe(target_of(w));
  EXPECT_TRUE(empty.empty);
  EXPECT_NE(empty.text.find("Nothing readable in it."), std::string::npos);
  EXPECT_EQ(channel_.title_of(Target(0xDEAD0, "Gone")), "Gone");
  EXPECT_FALSE(channel_.is_front(Target("x", "y")));
}

TEST_F(Desktop, AnEmptyStoreFrameInFrontIsGivenTimeToResume) {
  const WindowHandle frame = window({}, {.class_name = STORE_FRAME_CLASS, .title = "Calculator"});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(channel_.describe(target_of(frame)).empty) << "behind: answered at once";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  sim::set_foreground(frame);
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    sim::set_elements(frame, {.control_type = CONTROL_WINDOW, .children = {button("Equals", 0)}});
  });
  const Reading r = channel_.describe(target_of(frame));
  resume.join();
  EXPECT_FALSE(r.empty);
  EXPECT_NE(r.text.find("1: button 'Equals'"), std::string::npos) << r.text;
}

TEST_F(Desktop, ReadingWordsAndOneControl) {
  const WindowHandle w = window({{.control_type = CONTROL_TEXT, .name = "Now playing: Blue"},
                                 {.control_type = CONTROL_EDIT, .name = "Search", .rect = row(1), .value = "jazz"}});
  const Target t = target_of(w);
  EXPECT_EQ(channel_.read(t), "Window: Player\nNow playing: Blue\nedit 'Search', showing 'jazz'");
  EXPECT_EQ(channel_.read(t, std::nullopt, std::string("nothing")), "Window: Player\nNo text containing 'nothing'.");
  EXPECT_EQ(channel_.lines(t, std::string("BLUE")), (std::vector<std::string>{"Now playing: Blue"}));
  try {
    channel_.read(t, 1);
    ADD_FAILURE();
  } catch (const ChannelError& e) {
    EXPECT_STREQ(e.what(),
                 "Nothing was done: the last look at this window had no number 1. Look first, and use a number it "
                 "gives you.");
  }
  channel_.describe(t);
  EXPECT_EQ(channel_.read(t, 1), "the edit 'Search'\nValue: jazz");
  const WindowHandle silent = window({});
  EXPECT_EQ(channel_.read(target_of(silent)), "Window: Player\nNo text in it. If look also finds nothing, use see.");
}

TEST_F(Desktop, PicturesOutlineAndRenumber) {
  std::vector<sim::Element> controls = buttons(5);
  const WindowHandle w = window(controls);
  const Target t = target_of(w);
  const Shot first = channel_.see(t);
  EXPECT_EQ(first.marked, 5);
  EXPECT_FALSE(first.renumbered) << "a first look is never renumbered";
  EXPECT_EQ(channel_.numbered(t, 5), (std::pair<int, std::string>{CONTROL_BUTTON, "Track 5"}));

  controls[3].name = "Renamed";
  sim::set_elements(w, {.control_type = CONTROL_WINDOW, .children = controls});
  const Shot plain = channel_.see(t, false);
  EXPECT_EQ(plain.marked, 0);
  EXPECT_EQ(channel_.numbered(t, 4), (std::pair<int, std::string>{CONTROL_BUTTON, "Track 4"}))
      << "without the grid the numbering stays";
  const Shot second = channel_.see(t);
  EXPECT_TRUE(second.renumbered);
  EXPECT_EQ(channel_.numbered(t, 4), (std::pair<int, std::string>{CONTROL_BUTTON, "Renamed"}));

  // A dialog of the target over the first buttons, while the target is in front.
  const WindowHandle dialog = sim::add_window({.owner = w,
                                               .title = "Settings",
                                               .client = platform::ClientFrame{100, 200, 400, 20},
                                               .process_id = 50,
                                               .pixels = sim::solid(400, 20, 200, 200, 200)});
  sim::set_elements(dialog, {.control_type = CONTROL_WINDOW, .rect = ScreenRect{100, 200, 500, 220}});
  sim::set_foreground(dialog);
  const Shot covered = channel_.see(t);
  EXPECT_EQ(covered.hidden, 2);
  EXPECT_EQ(covered.marked, 3);
  EXPECT_NE(covered.legend("Player").find("2 more are covered"), std::string::npos);
  EXPECT_EQ(channel_.windows_of(t), (std::map<std::string, std::string>{{std::to_string(dialog), "Settings"}}));
}

TEST_F(Desktop, ThePointOfANumberedControl) {
  const WindowHandle w =
      window({{.control_type = CONTROL_BUTTON, .name = "Play", .rect = ScreenRect{110, 220, 131, 241}},
              {.control_type = CONTROL_BUTTON, .name = "Far", .rect = ScreenRect{900, 220, 931, 241}}});
  const Target t = target_of(w);
  channel_.describe(t);
  EXPECT_EQ(channel_.point_of(t, 1), (std::pair<int, int>{20, 30}));
  try {
    channel_.point_of(t, 2);
    ADD_FAILURE();
  } catch (const ChannelError& e) {
    EXPECT_NE(std::string(e.what()).find("number 2 has no position on screen"), std::string::npos);
  }
  sim::set_elements(w, {.control_type = CONTROL_WINDOW, .children = {button("Stop", 0)}});
  EXPECT_THROW(channel_.point_of(t, 1), ChannelError) << "renumbered since the look";
}

TEST_F(Desktop, WhatIsInFront) {
  EXPECT_EQ(channel_.front_name(), "");
  EXPECT_FALSE(channel_.notification_in_front());
  struct Case {
    const char* title;
    const char* answer;
  } cases[] = {
      {"Blue - Music Player", "Music Player"},
      {"Song list", "Music Player, Song list"},
  };
  for (const auto& c : cases) {
    sim::set_foreground(window({}, {.title = c.title}));
    EXPECT_EQ(channel_.front_name(), c.answer) << c.title;
  }
  sim::set_process_path(80, "C:\\Windows\\SystemApps\\ShellExperienceHost.exe");
  sim::set_foreground(sim::add_window({.title = "", .process_id = 80}));
  EXPECT_TRUE(channel_.notification_in_front());
  sim::set_foreground(sim::add_window({.title = "New notification", .process_id = 50}));
  EXPECT_TRUE(channel_.notification_in_front());
}

TEST_F(Desktop, FocusIsReadOnlyWhileTheTargetIsInFront) {
  const WindowHandle w = window({{.control_type = CONTROL_EDIT, .name = "Search", .focused = true, .rect = row(0)}});
  const WindowHandle dialog = window({}, {.owner = w, .title = "Options"});
  const Target t = target_of(w);
  EXPECT_EQ(channel_.focus_now(t), std::nullopt) << "behind";
  sim::set_foreground(dialog);
  const std::optional<Focus> focus = channel_.focus_now(t);
  ASSERT_TRUE(focus) << "a dialog of the target in front";
  EXPECT_EQ(focus->label(), "edit 'Search'");
  EXPECT_TRUE(channel_.is_front(t));
  EXPECT_THROW(channel_.focus_now(Target(0xDEAD0, "Gone")), ChannelError);
}

TEST_F(Desktop, ListeningFollowsTheTarget) {
  const WindowHandle w = window({});
  const Target t = target_of(w);
  EXPECT_TRUE(channel_.heard().empty()) << "no listener";
  channel_.listen(t);
  sim::raise_notification(w, std::nullopt, "Playing");
  EXPECT_EQ(channel_.heard(), (std::vector<std::string>{"Playing"}));
  channel_.listen(Target(0xDEAD0, "Gone"));
  EXPECT_EQ(sim::announcement_registrations(), 0) << "a closed window is quietly not listened to";
  channel_.listen(t);
  channel_.listen(std::nullopt);
  EXPECT_EQ(sim::announcement_registrations(), 0);
  EXPECT_TRUE(channel_.heard_settled().empty());
}

TEST_F(Desktop, TheTrayLeavesOutTheProgramsOwnIcon) {
  sim::add_taskbar({{.name = "Vellora Assistant"}, {.name = "Backup 2.1"}});
  EXPECT_EQ(channel_.list_tray(), (std::vector<std::string>{"Backup 2.1"}));
}

TEST_F(Desktop, ARehearsalRecordsAndSendsNothing) {
  RehearsalChannel rehearsal("vellora.exe");
  const WindowHandle w = window(buttons(3));
  const WindowHandle front = window({}, {.title = "Mail"});
  sim::set_foreground(front);
  const Target t = target_of(w);
  EXPECT_EQ(rehearsal.name(), "rehearsal");
  EXPECT_FALSE(rehearsal.acts());
  const ActionResult activated = rehearsal.activate(t, 9);
  EXPECT_EQ(activated.landed, false);
  EXPECT_EQ(activated.evidence, NOT_SENT);
  EXPECT_EQ(activated.detail, "Rehearsal mode: the action was announced, not performed.");
  EXPECT_FALSE(activated.action);
  EXPECT_EQ(rehearsal.send_key(t, "tab", 80).landed, false);
  EXPECT_EQ(rehearsal.launch("C:\\Apps\\Player.lnk").detail, "Rehearsal mode: the app was not actually started.");
  rehearsal.focus(t);
  rehearsal.drag(t, 1, 2, 3, 4);
  EXPECT_EQ(platform::foreground_window(), front) << "the user's foreground stays";
  EXPECT_TRUE(sim::started().empty());
  const auto done = rehearsal.performed();
  ASSERT_EQ(done.size(), 5u);
  EXPECT_EQ(done[0].action, "activate");
  EXPECT_EQ(done[0].subject, t.key);
  EXPECT_EQ(done[0].details, (nlohmann::json{{"index", 9}}));
  EXPECT_EQ(done[1].details, (nlohmann::json{{"key", "tab"}, {"times", 80}, {"stop_on", nullptr}}));
  EXPECT_EQ(done[2].action, "launch");
  EXPECT_EQ(done[2].subject, "C:\\Apps\\Player.lnk");
  EXPECT_EQ(done[2].details, nlohmann::json::object());
  EXPECT_EQ(done[4].details, (nlohmann::json{{"from", {1, 2}}, {"to", {3, 4}}, {"button", "left"}}));
  // Reading is real, refusals included.
  EXPECT_NE(rehearsal.describe(t).text.find("3 things can be acted on"), std::string::npos);
  EXPECT_THROW(rehearsal.describe(Target(0xDEAD0, "Gone")), ChannelError);
  EXPECT_EQ(rehearsal.activate(Target(0xDEAD0, "Gone"), 1).evidence, NOT_SENT) << "acting never refuses";
}

}  // namespace
}  // namespace vellora::selfdrive
