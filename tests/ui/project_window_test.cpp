// Opening a project in a second real window: a project chosen from the Projects menu of a
// real window starts the real program on that folder, in a fresh profile of the test's own
// with fake_claude as the `claude` on its path. The test's process then asks the second over
// the peer pipe for its status, is refused the pause that only the program's own processes
// may ask, and closes the window as a user would.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/menu.h>

#include "engine/engine_harness.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process_identity.h"
#include "platform/process_info.h"
#include "processes/launcher.h"
#include "processes/peers.h"
#include "projects/remote_names.h"
#include "store/paths.h"
#include "store/settings.h"
#include "ui/main_frame_fixture.h"
#include "ui/posix/window_close_request.h"
#include "window_logic/main_window/remote_control.h"

using namespace vellora;
using namespace vellora::test;
namespace fs = std::filesystem;

namespace {

// The processes whose working folder is `folder` (the second window's Claude Code runs in
// its project).
std::vector<int> processes_in(const fs::path& folder) {
  std::vector<int> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    if (fs::read_symlink(entry.path() / "cwd", unreadable) == folder) found.push_back(std::stoi(name));
  }
  return found;
}

// The test's window on a folder of its own, a projects folder holding the project Garden,
// and a fresh profile that the window it starts inherits: home, the XDG folders, a user
// name of the test's own (so only its windows' endpoints are seen) and a path on which
// `claude` is fake_claude. The new window runs the real program.
class SecondWindow : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    projects = base_ / "Projects";
    garden = projects / "Garden";
    fs::create_directories(garden);
    notes = projects / "Notes";
    fs::create_directories(notes);
    save_setting("projects_root", platform::path_string(projects));
    write_scenario(garden, {handshake()});
    const fs::path bin = base_ / "bin";
    fs::create_directories(bin);
    fs::copy_file(fake_claude_path(), bin / "claude");
    fs::permissions(bin / "claude", fs::perms::owner_all);
    const fs::path run = base_ / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    const std::vector<std::pair<std::string, std::string>> profile = {
        {"HOME", platform::path_string(base_ / "home")},
        {"XDG_CONFIG_HOME", platform::path_string(base_ / "home" / ".config")},
        {"XDG_DATA_HOME", platform::path_string(base_ / "home" / ".local" / "share")},
        {"XDG_CACHE_HOME", platform::path_string(base_ / "home" / ".cache")},
        {"XDG_STATE_HOME", platform::path_string(base_ / "home" / ".local" / "state")},
        {"XDG_RUNTIME_DIR", platform::path_string(run)},
        {"PATH", platform::path_string(bin) + ":/usr/bin:/bin"},
        {"USERNAME", "second" + std::to_string(platform::current_process_id())},
        {"VELLORA_BOUND_PROGRAM", VELLORA_PROGRAM},
    };
    for (const auto& [name, value] : profile) {
      saved.emplace_back(name, platform::env_var(name));
      platform::set_env_var(name, value);
    }
    fs::create_directories(base_ / "home");
    // The new window runs the real program, bound to end with this test program. Voice input
    // off: the window wakes no background process, so its endpoint is the only one.
    save_setting("voice_input", false);
    program_before = window_program();
    set_window_program(vellora::testing::helper_path("support", "bound_program"));
  }
  std::string program_before;
  void TearDown() override {
    for (const int pid : {second, third}) {
      if (pid <= 0 || !platform::process_of_this_user(pid)) continue;
      ::kill(pid, SIGKILL);
      EXPECT_TRUE(pump_until([&] { return !platform::process_of_this_user(pid); }, 30));
    }
    set_window_program(program_before);
    MainFrameTest::TearDown();
    for (const auto& [name, value] : saved) platform::set_env_var(name, value);
  }

  // Opens the Projects menu of the window's bar and chooses the item labelled `label`.
  void choose_project(const std::string& label) {
    wxMenuBar* bar = frame->GetMenuBar();
    wxMenu* menu = bar->GetMenu(0);
    ASSERT_EQ(bar->GetMenuLabelText(0), "Projects");
    wxMenuEvent opened(wxEVT_MENU_OPEN, 0, menu);
    frame->ProcessWindowEvent(opened);
    const wxMenuItem* item = menu->FindItem(menu->FindItem(wxString::FromUTF8(label)));
    ASSERT_NE(item, nullptr) << label << " is not on the Projects menu";
    EXPECT_EQ(item->GetHelp().ToStdString(wxConvUTF8), platform::path_string(projects / label));
    wxCommandEvent chosen(wxEVT_MENU, item->GetId());
    chosen.SetEventObject(frame);
    frame->ProcessWindowEvent(chosen);
  }

  // The process id of a window of this user name, other than `known`, once one listens on
  // the peer pipe; 0 when none comes within a minute.
  int new_window(int known = 0) {
    int found = 0;
    pump_until(
        [&] {
          for (const int pid : peers::find()) {
            if (pid != known) found = pid;
          }
          return found > 0;
        },
        60);
    return found;
  }
  // Whether the window of `pid` comes to answer its status (an empty answer comes while it
  // is still being built).
  bool answering(int pid) {
    return pump_until(
        [&] {
          const auto status = peers::status(pid);
          return status && status->pid != 0;
        },
        60);
  }

  // Another project of the folder, and the window opened on it later.
  fs::path notes;
  int third = 0;

  fs::path projects, garden;
  int second = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(SecondWindow, AProjectChosenFromTheMenuOpensInTheRealProgramWhichAnswersOverThePipeButPausesOnlyForTheProgram) {
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  choose_project("Garden");
  ASSERT_FALSE(HasFatalFailure());

  // The new window listens on the peer pipe once it is built; the only other endpoint of
  // this user name is this process's own, which find() leaves out.
  ASSERT_TRUE(pump_until(
      [&] {
        const auto found = peers::find();
        if (!found.empty()) second = found.front();
        return !found.empty();
      },
      60))
      << "no second window came up; what it wrote: "
      << vellora::testing::slurp(platform::to_path(logs_dir()) / CHILD_LOG_NAME);
  EXPECT_EQ(peers::find(), std::vector<int>{second}) << "one window for the one project";
  EXPECT_NE(second, static_cast<int>(platform::current_process_id()));
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(second) + "/exe"), fs::path(VELLORA_PROGRAM))
      << "the second window is the real program";

  // Its status names the project's folder, once its window can say (an empty answer
  // comes while it is still being built).
  std::optional<peers::StatusRecord> status;
  ASSERT_TRUE(pump_until(
      [&] {
        status = peers::status(second);
        return status && status->pid != 0;
      },
      60));
  EXPECT_EQ(status->pid, second);
  EXPECT_EQ(status->title, "Vellora Project 2. Garden") << "this window holds instance 1";
  EXPECT_FALSE(status->updating);
  // Its Claude Code started in the project: fake_claude was asked to initialize there.
  ASSERT_TRUE(pump_until([&] { return !received(garden).empty(); }, 30));
  EXPECT_EQ(received(garden).front()["request"]["subtype"], "initialize");
  EXPECT_EQ(frame->GetTitle().ToStdString(wxConvUTF8).find("Garden"), std::string::npos)
      << "this window stays on its own folder";

  // This test program is not Vellora, so the window refuses to pause for it: its Claude
  // Code goes on, and it does not say it is updating. (A pause asked by the program's own
  // processes is tested with copies of the program in the processes tests.)
  const std::vector<int> first_claude = processes_in(garden);
  ASSERT_EQ(first_claude.size(), 1u);
  auto [held, paused] = peers::pause(second);
  EXPECT_FALSE(paused && paused->paused) << "a program that is not Vellora paused a window";
  EXPECT_EQ(processes_in(garden), first_claude) << "its Claude Code was ended for another program";
  status = peers::status(second);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->updating);

  // Closed as a user closes it, it ends, its Claude Code with it, and its endpoint goes.
  ASSERT_GT(vellora::test::ask_windows_to_close(second), 0) << "no window of process " << second << " on the display";
  EXPECT_TRUE(pump_until([&] { return !platform::process_of_this_user(second); }, 60)) << "the window did not end";
  EXPECT_TRUE(pump_until([&] { return processes_in(garden).empty(); }, 30)) << "its Claude Code lives on";
  EXPECT_EQ(peers::status(second), std::nullopt);
  EXPECT_TRUE(peers::find().empty());
}

// One of Claude's calls of the window's own open_project, made through the window's engine
// as Claude Code makes it, and its answer read back from what the engine sent.
json open_project_call(const std::string& name) {
  return {{"request",
           {{"subtype", "mcp_message"},
            {"server_name", "vellora"},
            {"message",
             {{"jsonrpc", "2.0"},
              {"id", 7},
              {"method", "tools/call"},
              {"params", {{"name", "open_project"}, {"arguments", {{"name", name}}}}}}}}}};
}

// fake_claude's steps for a Claude Code asked to host Remote Control, answering with `session`.
json asked_to_host() { return {{"expect", "control_request"}, {"subtype", "remote_control"}}; }
json hosting(const std::string& session) { return {{"reply", {{"session_url", session}}}}; }

std::string tool_answer(const fs::path& folder, const std::string& request_id) {
  const auto answers = responses_to(folder, request_id);
  if (answers.empty()) return {};
  std::string text;
  for (const auto& block : answers.front()["response"]["mcp_response"]["result"]["content"]) {
    text += block.value("text", "");
  }
  return text;
}

// Projects opened by Claude from a window: one opened while this window does not host
// Remote Control opens without it; one opened once it does opens with Remote Control on
// from the start. (Asking a window already open to switch it on is a request only the
// program itself may make, so it is tested between two copies of the program, below.)
TEST_F(SecondWindow, AProjectOpenedByClaudeCarriesThisWindowsRemoteControl) {
  save(REMOTE_EXPLAINED, true);  // told before: no explanation opens here
  write_scenario(garden, {handshake(), asked_to_host(), hosting("https://example.invalid/session/garden")});
  write_scenario(notes, {handshake(), asked_to_host(), hosting("https://example.invalid/session/notes")});
  open({handshake(),
        {{"wait_file", "first"}},
        open_project_call("Garden"),
        {{"expect", "control_response"}},
        asked_to_host(),
        hosting("https://example.invalid/session/here"),
        {{"wait_file", "second"}},
        open_project_call("Notes"),
        {{"expect", "control_response"}}});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  auto go_on = [&](const char* name) { std::ofstream(folder.path() / name) << "go"; };

  // Without Remote Control here, Garden opens in a window of its own without it.
  go_on("first");
  ASSERT_TRUE(pump_until([&] { return !tool_answer(folder.path(), "fake_1").empty(); }, 30));
  EXPECT_EQ(tool_answer(folder.path(), "fake_1"), "Opening Garden in its own window.");
  second = new_window();
  ASSERT_GT(second, 0) << vellora::testing::slurp(platform::to_path(logs_dir()) / CHILD_LOG_NAME);
  ASSERT_TRUE(answering(second));
  ASSERT_TRUE(pump_until([&] { return requests_of(garden, "initialize").size() == 1; }, 60));
  pump_until([] { return false; }, 1.0);  // time for a request of Remote Control to come, were it asked
  EXPECT_TRUE(requests_of(garden, "remote_control").empty()) << "Garden's window started without Remote Control";

  // This window hosts Remote Control: Notes opens with it on, and asks for it as it starts.
  frame->run_command(Command::remote_control);
  ASSERT_TRUE(pump_until([&] { return frame->remote().active(); }, 30));
  go_on("second");
  ASSERT_TRUE(pump_until([&] { return !tool_answer(folder.path(), "fake_2").empty(); }, 30));
  EXPECT_EQ(tool_answer(folder.path(), "fake_2"),
            "Opening Notes in its own window with Remote Control on. It takes a few seconds to start, then appears in "
            "the Code list as " +
                project_name("Notes") +
                ". Tell the user to switch to it there; this conversation is only the launcher.");
  third = new_window(second);
  ASSERT_GT(third, 0);
  EXPECT_TRUE(pump_until([&] { return requests_of(notes, "remote_control").size() == 1; }, 60))
      << "Notes' window asked its Claude Code to host as it started";
  EXPECT_TRUE(requests_of(garden, "remote_control").empty()) << "the window already open was left alone";
}

// Asking a window already open on a project to switch Remote Control on is a request that
// only the program itself may make over the peer pipe, so both windows here are the real
// program: Garden's, open without Remote Control, and another started with it on, whose
// Claude asks to open Garden.
TEST_F(SecondWindow, OpenProjectOfAProjectAlreadyOpenAsksItsWindowToSwitchRemoteControlOn) {
  write_scenario(garden, {handshake(), asked_to_host(), hosting("https://example.invalid/session/garden")});
  write_scenario(notes, {handshake(),
                         asked_to_host(),
                         hosting("https://example.invalid/session/notes"),
                         {{"wait_file", "go"}},
                         open_project_call("Garden"),
                         {{"expect", "control_response"}}});
  launch_new_instance(platform::path_string(garden), false);
  second = new_window();
  ASSERT_GT(second, 0) << vellora::testing::slurp(platform::to_path(logs_dir()) / CHILD_LOG_NAME);
  ASSERT_TRUE(answering(second));
  ASSERT_TRUE(pump_until([&] { return requests_of(garden, "initialize").size() == 1; }, 60));

  launch_new_instance(platform::path_string(notes), true);
  third = new_window(second);
  ASSERT_GT(third, 0);
  // Notes' window hosts Remote Control once its Claude Code has said so.
  ASSERT_TRUE(pump_until(
      [&] {
        const auto status = peers::status(third);
        return status && status->title.find("Remote Control on") != std::string::npos;
      },
      60));
  std::ofstream(notes / "go") << "go";
  ASSERT_TRUE(pump_until([&] { return !tool_answer(notes, "fake_1").empty(); }, 60));
  const std::string answer = tool_answer(notes, "fake_1");
  EXPECT_EQ(answer.rfind("Garden was already open in a Vellora window on this PC, so it was not opened again. Remote "
                         "Control is now on in that window, and it is in the Code list as Vellora: Garden on ",
                         0),
            0u)
      << answer;
  EXPECT_EQ(requests_of(garden, "remote_control").size(), 1u) << "Garden's window asked its Claude Code to host";
  const auto status = peers::status(second);
  ASSERT_TRUE(status);
  EXPECT_NE(status->title.find("Remote Control on"), std::string::npos) << status->title;
  EXPECT_EQ(peers::find().size(), 2u) << "Garden was not opened twice";
}

}  // namespace
