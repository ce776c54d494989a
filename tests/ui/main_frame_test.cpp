// The main window end to end: a real window under Xvfb, its engine on fake_claude (a real
// child process), prompts typed into the message box, replies in the transcript and in
// what the screen reader was told, approvals answered in the modal dialog, Stop and close.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <set>

#include "engine/engine.h"
#include "engine/engine_harness.h"
#include "engine/events.h"
#include "platform/environment.h"
#include "platform/posix/simulated_desktop.h"
#include "platform/posix/win_event_sim.h"
#include "platform/process_info.h"
#include "platform/workers.h"
#include "processes/helpers.h"
#include "store/focus_log.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "store/stream_log.h"
#include "support/messages_api.h"
#include "support/test_os.h"
#include "ui/chat_text.h"
#include "ui/command_ids.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/text_dialog.h"
#include "ui/gui_util.h"
#include "ui/main_frame_fixture.h"
#include "ui/main_window/main_frame.h"
#include "ui/main_window/native_transcript.h"
#include "ui/modal_answer.h"
#include "ui/posix/notice_record.h"
#include "window_logic/background/background_host.h"
#include "window_logic/listener_rig.h"
#include "window_logic/main_window/remote_control.h"

using namespace vellora;
using namespace vellora::test;
using json = nlohmann::json;

TEST_F(MainFrameTest, ATypedPromptComesBackAsAReplyInTheTranscriptAndIsSpoken) {
  open({handshake(), {{"expect", "user"}, {"echo", ECHO_UUID}}, assistant("Hello there."), result()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  EXPECT_EQ(frame->GetTitle().ToStdString(), "Vellora Project 1. " + folder.path().filename().string());
  type("hi Claude");
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("Hello there.") != std::string::npos; }, 30))
      << transcript_text();
  EXPECT_NE(transcript_text().find("hi Claude"), std::string::npos);
  EXPECT_TRUE(pump_until([&] { return said("Hello there."); }, 10));
  EXPECT_TRUE(pump_until([&] { return ready(); }, 10));
  EXPECT_TRUE(frame->transcript().message_box()->GetValue().empty());
}

// The welcome is written at once, before Claude Code has named the default model; once its
// model list arrives the conversation shows the welcome as it is then spoken, naming the model.
TEST_F(MainFrameTest, TheWelcomeIsWrittenAsItIsSpokenNamingTheModelClaudeCodeResolved) {
  open({handshake(json::array({{{"value", "default"}, {"resolvedModel", "claude-opus-4-8"}}}))});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  const std::string welcome = "You are working on the " + folder.path().filename().string() + " project.";
  ASSERT_TRUE(pump_until([&] { return said(welcome); }, 10));
  std::string spoken;
  for (const auto& n : ui::recorded_notices()) {
    if (n.text.find(welcome) != std::string::npos) spoken = n.text;
  }
  EXPECT_NE(spoken.find("Model: Opus 4.8."), std::string::npos) << spoken;
  const std::string text = transcript_text();
  EXPECT_NE(text.find(spoken), std::string::npos) << "written:\n" << text << "\nspoken:\n" << spoken;
  EXPECT_EQ(text.find("Model: Default."), std::string::npos) << text;
}

TEST_F(MainFrameTest, TheStreamLogSwitchedOnRecordsTheWindowsEngine) {
  save_setting("stream_log", true);
  open({handshake(), {{"expect", "user"}, {"echo", ECHO_UUID}}, assistant("Logged."), result()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  type("log this");
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("Logged.") != std::string::npos; }, 30));
  ASSERT_TRUE(frame->stream_log().enabled());
  const std::string path = *frame->stream_log().path();
  frame->close_for_good();
  frame = nullptr;
  pump();
  platform::workers::wait_all(std::chrono::seconds(20));
  std::ifstream in(path);
  std::vector<std::string> events;
  for (std::string line; std::getline(in, line);) events.push_back(json::parse(line).value("ev", ""));
  auto has = [&](const std::string& ev) { return std::find(events.begin(), events.end(), ev) != events.end(); };
  EXPECT_TRUE(has("connect"));
  EXPECT_TRUE(has("turn_start"));
  EXPECT_TRUE(has("turn_end"));
  EXPECT_TRUE(has("shutdown"));
}

TEST_F(MainFrameTest, TheFocusLogSwitchedOnRecordsTheViewsOwnReports) {
  save_setting("focus_log", true);
  open({handshake()});
  ASSERT_TRUE(frame->focus_log().enabled());
  const std::string path = *frame->focus_log().path();
  type("a prompt before Claude is ready");
  frame->close_for_good();
  frame = nullptr;
  pump();
  std::ifstream in(path);
  std::vector<std::string> sources;
  for (std::string line; std::getline(in, line);) sources.push_back(json::parse(line).value("ev", ""));
  EXPECT_NE(std::find(sources.begin(), sources.end(), "chat"), sources.end());
  std::ifstream again(path);
  const std::string text((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("a prompt before"), std::string::npos) << "typed characters never reach the log";
}

TEST_F(MainFrameTest, TheFocusLogDescribesFocusEventsWithSelfDrivesReading) {
  namespace sim = platform::simulated;
  save_setting("focus_log", true);
  open({handshake()});
  const std::string path = *frame->focus_log().path();
  // The window on the simulated desktop, with focus in its message box.
  const auto own = reinterpret_cast<platform::WindowHandle>(frame->GetHandle());
  sim::set_window(own, {.title = "Vellora"});
  sim::set_elements(own, {.control_type = 50032,
                          .name = "Vellora",
                          .children = {{.control_type = 50004, .name = "Message", .focused = true, .value = ""}}});
  ASSERT_TRUE(vellora::testing::wait_until([] { return platform::simulated_hooks() > 0; }));
  platform::simulate_win_event({platform::EVENT_FOCUS, own, -4, 0});
  frame->close_for_good();
  frame = nullptr;
  pump();
  sim::clear_desktop();
  std::ifstream in(path);
  std::vector<json> focus_events;
  for (std::string line; std::getline(in, line);) {
    const json record = json::parse(line);
    if (record.value("ev", "") == "winevent" && record.value("event", "") == "focus") focus_events.push_back(record);
  }
  ASSERT_EQ(focus_events.size(), 1u);
  EXPECT_EQ(focus_events[0]["focus"], "edit 'Message'");
}

TEST_F(MainFrameTest, WithoutClaudeCodeTheInstallIsOfferedAndAPromptIsKeptInTheMessageBox) {
  MessageBoxAnswer answer(wxID_NO);
  open({}, (folder.path() / "no-such-claude").string());
  EXPECT_EQ(frame->state_field(), "Claude Code is not installed");
  ASSERT_TRUE(pump_until([&] { return answer.captions.size() == 1; }, 10));
  EXPECT_EQ(answer.captions, std::vector<std::string>{"Install Claude Code?"});
  ASSERT_EQ(answer.labels.size(), 1u);
  std::replace(answer.labels[0].begin(), answer.labels[0].end(), '_', '&');  // GTK's mnemonic mark
  EXPECT_EQ(answer.labels[0], "&Install|&Not now");
  EXPECT_TRUE(pump_until(
      [&] {
        return transcript_text().find("Claude Code is not installed, so this window can't start a conversation") !=
               std::string::npos;
      },
      10))
      << transcript_text();
  type("first");
  // Never queued for a Claude Code that is not there: said so, with how to install it, and
  // the prompt stays in the message box.
  EXPECT_TRUE(
      said("Claude Code is not installed, so the message could not be sent. It is kept in the message box. "
           "To install Claude Code, choose Check for Claude Code updates from the Claude menu."));
  EXPECT_FALSE(said("Message queued."));
  EXPECT_EQ(frame->logic().queued(), 0u);
  EXPECT_EQ(frame->transcript().message_box()->GetValue(), "first");
  EXPECT_EQ(transcript_text().find("first"), std::string::npos) << "shown as sent";
  EXPECT_EQ(answer.captions.size(), 1u) << "asked once, and nothing else runs at start";
}

TEST_F(MainFrameTest, ApprovalsAreAskedInTheModalDialogAndAnswered) {
  std::vector<std::string> seen, first_lines;
  int answered = 0;
  ModalAnswer answer([&](wxDialog* dialog) {
    seen.push_back(dialog->GetTitle().ToStdString());
    if (auto* text_dialog = dynamic_cast<ui::TextDialog*>(dialog)) {
      const std::string body = text_dialog->text->GetValue().ToStdString(wxConvUTF8);
      first_lines.push_back(body.substr(0, body.find('\n')));
    }
    dialog->EndModal(answered++ == 0 ? wxID_OK : wxID_CANCEL);
  });
  open({handshake(),
        {{"request", ask_tool("Bash", {{"command", "ls -la"}, {"description", "List"}})}, {"save", "p1"}},
        {{"expect", "control_response"}},
        {{"request", ask_tool("Write", {{"file_path", "a.txt"}, {"content", "x"}})}, {"save", "p2"}},
        {{"expect", "control_response"}},
        {{"send", {{"type", "system"}, {"subtype", "marker"}}}}});
  ASSERT_TRUE(pump_until([&] { return responses_to(folder.path(), "fake_2").size() == 1; }, 30));
  EXPECT_EQ(answer.shown, 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"Approval required", "Approval required"}));
  EXPECT_EQ(first_lines, (std::vector<std::string>{"Run command: ls -la", "Write file: a.txt"}));
  auto first = responses_to(folder.path(), "fake_1");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["response"]["behavior"], "allow");
  auto second = responses_to(folder.path(), "fake_2");
  EXPECT_EQ(second[0]["response"]["behavior"], "deny");
  EXPECT_EQ(second[0]["response"]["message"], engine::DENIED_BY_USER);
}

// "/clear" while an approval is open replaces the engine; the answer given afterwards is
// dropped with the old engine's loop, never delivered into it, and the new session works.
TEST_F(MainFrameTest, AnApprovalAnsweredAfterANewConversationIsDropped) {
  bool cleared = false;
  ModalAnswer answer([&](wxDialog* dialog) {
    ASSERT_FALSE(cleared) << "a second approval was asked";
    cleared = true;
    // The next Claude Code only answers and replies.
    write_scenario(folder.path(),
                   {handshake(), {{"expect", "user"}, {"echo", ECHO_UUID}}, assistant("Fresh start."), result()});
    type("/clear");
    // The old session's input closed as the clear began, and its question was withdrawn or
    // is about to be: an answer given now goes nowhere.
    if (dialog->IsModal()) dialog->EndModal(wxID_OK);
  });
  open({handshake(),
        {{"request", ask_tool("Write", {{"file_path", "a.txt"}, {"content", "x"}})}, {"save", "p1"}},
        {{"expect", "control_response"}},
        {{"sleep_ms", 60000}}});
  ASSERT_TRUE(pump_until([&] { return cleared; }, 30));
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  type("hello again");
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("Fresh start.") != std::string::npos; }, 30))
      << transcript_text();
  EXPECT_EQ(answer.shown, 1);
}

// Claude Code is looked for off the GUI thread: with only a slow wrapper script on the
// path, the window is there at once and says it is starting Claude until the look ends.
TEST_F(MainFrameTest, TheWindowShowsAtOnceWhileClaudeCodeIsLookedFor) {
  TempFolder bin;
  {
    std::ofstream script(bin.path() / "claude");
    script << "#!/bin/sh\nsleep 3\nexit 1\n";
  }
  std::filesystem::permissions(bin.path() / "claude", std::filesystem::perms::owner_all);
  platform::set_env_var("PATH", bin.str() + ":/usr/bin:/bin");
  write_scenario(folder.path(), {});
  ui::MainFrameOptions options;
  options.cwd = folder.str();
  const auto before = std::chrono::steady_clock::now();
  frame = new ui::MainFrame(options);
  frame->Show();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_EQ(frame->state_field(), "Starting Claude...");
  pump();
  EXPECT_EQ(frame->state_field(), "Starting Claude...");
  // The wrapper named no program, so it is started itself, and ends at once.
  ASSERT_TRUE(pump_until([&] { return frame->state_field() != "Starting Claude..."; }, 30));
  // Claude Code ended as it started: the state field says it is not running.
  EXPECT_EQ(frame->state_field(), NOT_RUNNING_STATE) << transcript_text();
}

TEST_F(MainFrameTest, OnlyTheProgramsOwnToolsPassWithoutTheDialog) {
  int shown = 0;
  ModalAnswer answer([&](wxDialog* dialog) {
    ++shown;
    dialog->EndModal(wxID_CANCEL);
  });
  open({handshake(),
        {{"request", ask_tool("mcp__vellora__list_projects", json::object())}, {"save", "p1"}},
        {{"expect", "control_response"}},
        {{"request", ask_tool("mcp__vellora__list_projects_everywhere", json::object())}, {"save", "p2"}},
        {{"expect", "control_response"}},
        {{"send", {{"type", "system"}, {"subtype", "marker"}}}}});
  ASSERT_TRUE(pump_until([&] { return responses_to(folder.path(), "fake_2").size() == 1; }, 30));
  EXPECT_EQ(responses_to(folder.path(), "fake_1")[0]["response"]["behavior"], "allow");
  EXPECT_EQ(responses_to(folder.path(), "fake_2")[0]["response"]["behavior"], "deny");
  EXPECT_EQ(shown, 1);  // only the look-alike was asked about
  // The session was offered the program's own server on its command line.
  std::ifstream argv_file(folder.path() / "argv.json");
  const std::string argv((std::istreambuf_iterator<char>(argv_file)), std::istreambuf_iterator<char>());
  EXPECT_NE(argv.find("vellora"), std::string::npos) << argv;
}

TEST_F(MainFrameTest, ARequestWithdrawnByClaudeCodeClosesItsDialog) {
  bool open_seen = false;
  ModalAnswer answer([&](wxDialog*) { open_seen = true; });  // the user does not answer
  open({handshake(),
        {{"request", ask_tool("Bash", {{"command", "rm -rf build"}})}, {"save", "p1"}},
        {{"sleep_ms", 1500}},
        {{"send", {{"type", "control_cancel_request"}, {"request_id", "$p1"}}}},
        {{"sleep_ms", 500}},
        {{"send", {{"type", "system"}, {"subtype", "marker"}}}}});
  ASSERT_TRUE(pump_until([&] { return open_seen; }, 30));
  ASSERT_TRUE(pump_until([&] { return said("Approval request withdrawn."); }, 30));
  EXPECT_TRUE(
      pump_until([&] { return wxDynamicCast(wxGetTopLevelParent(wxWindow::FindFocus()), wxDialog) == nullptr; }, 10));
  pump();
  EXPECT_TRUE(responses_to(folder.path(), "fake_1").empty());
}

TEST_F(MainFrameTest, StopInterruptsTheTurnAndClosingMidTurnEndsTheEngine) {
  std::vector<json> steps = {handshake()};
  for (auto& step : turn_stopped_midway()) steps.push_back(std::move(step));
  steps.push_back({{"expect", "user"}, {"echo", "22222222-2222-3333-4444-555555555555"}});
  steps.push_back(assistant("Next."));
  steps.push_back({{"stall", true}});
  open(steps);
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30));
  type("do something long");
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("Working on it.") != std::string::npos; }, 30));
  wxButton* stop = frame->transcript().stop_button();
  ASSERT_TRUE(stop->IsEnabled());
  wxCommandEvent click(wxEVT_BUTTON, stop->GetId());
  click.SetEventObject(stop);
  stop->GetEventHandler()->ProcessEvent(click);
  ASSERT_TRUE(pump_until([&] { return said("Stopped."); }, 30));

  // A second turn, and the window closed while Claude Code is still in it.
  type("again");
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("Next.") != std::string::npos; }, 30));
  close_and_expect_a_quick_end();
}

namespace {

json models_list() {
  return json::array({{{"value", "default"}, {"displayName", "Default"}, {"resolvedModel", "claude-opus-4-8"}},
                      {{"value", "haiku"}, {"displayName", "Haiku"}, {"resolvedModel", "claude-haiku-4-5"}}});
}

}  // namespace

TEST_F(MainFrameTest, TheWelcomeIsWrittenAtOnceAndSpokenWhenClaudeIsReadyWithTheStatusBarFilled) {
  // Claude Code answers only once the window is active, since an inactive window speaks nothing.
  open({{{"wait_file", "go"}},
        handshake(models_list()),
        {{"expect", "control_request"}, {"subtype", "get_context_usage"}},
        {{"reply", {{"percentage", 12.5}}}},
        {{"expect", "control_request"}, {"subtype", "get_context_usage"}},
        {{"reply", {{"percentage", 12.5}}}}});
  const std::string welcome = "You are working on the " + folder.path().filename().string() +
                              " project. Model: Opus 4.8. Permission mode: Manual. To continue a previous "
                              "conversation here, press Control Shift C. What would you like to do?";
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("You are working on the") != std::string::npos; }));
  EXPECT_FALSE(said("You are working on the"));  // held until Claude is ready
  std::ofstream(folder.path() / "go").put('\n');
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  ASSERT_TRUE(pump_until([&] { return said(welcome); }, 10)) << transcript_text();
  EXPECT_FALSE(said("Using Opus 4.8."));  // named by the welcome, not announced apart
  EXPECT_EQ(frame->status_field(2), "Mode: Manual");
  EXPECT_EQ(frame->status_field(4), "Model: Opus 4.8");
  ASSERT_TRUE(pump_until([&] { return frame->status_field(3) == "Usage: context 12%"; }, 30)) << frame->status_field(3);

  command(frame, ui::ID_READ_STATUS);
  EXPECT_TRUE(said("Ready. Mode: Manual. Usage: context 12%. Model: Opus 4.8."));
  command(frame, ui::ID_VIEW_USAGE);
  EXPECT_TRUE(pump_until(
      [&] { return said("Context: 12 percent full. Plan usage arrives with Claude's first reply in this window."); },
      30));
}

TEST_F(MainFrameTest, ModeChangesReachClaudeCodeAndARefusalIsToldAndUndone) {
  open({handshake(),
        {{"expect", "control_request"}, {"subtype", "set_permission_mode"}},
        {{"reply", json::object()}},
        {{"expect", "control_request"}, {"subtype", "set_permission_mode"}},
        {{"reply_error", "Plan mode is not available."}}});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  command(frame, ui::ID_CYCLE_MODE);
  EXPECT_TRUE(said("Permission mode: Accept edits."));
  EXPECT_EQ(frame->status_field(2), "Mode: Accept edits");
  ASSERT_TRUE(pump_until([&] { return requests_of(folder.path(), "set_permission_mode").size() == 1; }, 30));
  EXPECT_EQ(requests_of(folder.path(), "set_permission_mode")[0]["mode"], "acceptEdits");
  EXPECT_EQ(load_setting("permission_mode"), "acceptEdits");

  command(frame, ui::ID_CYCLE_MODE);
  ASSERT_TRUE(pump_until(
      [&] { return said("Claude Code refused Plan: Plan mode is not available. Still in Accept edits."); }, 30));
  EXPECT_EQ(frame->status_field(2), "Mode: Accept edits");
  EXPECT_EQ(load_setting("permission_mode"), "acceptEdits");
  wxMenu* modes = frame->models().mode_menu();
  EXPECT_TRUE(modes->IsChecked(frame->models().mode_item("acceptEdits")));
}

TEST_F(MainFrameTest, ACancelledConfirmationPutsTheMarkBack) {
  MessageBoxAnswer answer(wxID_NO);
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  wxMenu* modes = frame->models().mode_menu();
  const int dont_ask = frame->models().mode_item("dontAsk");
  modes->Check(dont_ask, true);  // as the click marks it
  command(frame, dont_ask);
  ASSERT_TRUE(pump_until([&] { return answer.captions.size() == 1; }, 10));
  pump();
  EXPECT_EQ(answer.captions, std::vector<std::string>{"Enable Don't ask mode?"});
  ASSERT_EQ(answer.labels.size(), 1u);
  std::replace(answer.labels[0].begin(), answer.labels[0].end(), '_', '&');  // GTK's mnemonic mark
  EXPECT_EQ(answer.labels[0], "&Enable|&Cancel");
  EXPECT_EQ(answer.messages[0].substr(answer.messages[0].size() - 17), "Enable Don't ask?");
  EXPECT_TRUE(modes->IsChecked(frame->models().mode_item("default")));
  EXPECT_EQ(frame->status_field(2), "Mode: Manual");
  EXPECT_TRUE(requests_of(folder.path(), "set_permission_mode").empty());
}

TEST_F(MainFrameTest, ARefusedModelChangeIsToldAndTheChoiceStays) {
  open({handshake(models_list()),
        {{"expect", "control_request"}, {"subtype", "set_model"}},
        {{"reply_error", "That model is not available on your plan."}}});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  const int haiku = frame->models().model_item(std::string("haiku"));
  ASSERT_NE(haiku, -1);
  command(frame, haiku);
  EXPECT_TRUE(said("Model set to Haiku (latest)."));
  EXPECT_EQ(frame->status_field(4), "Model: Haiku 4.5");
  ASSERT_TRUE(pump_until(
      [&] {
        return transcript_text().find("Could not change the model: That model is not available on your plan.") !=
               std::string::npos;
      },
      30))
      << transcript_text();
  EXPECT_EQ(frame->state_field(), "Error, see conversation");
  EXPECT_EQ(requests_of(folder.path(), "set_model")[0]["model"], "haiku");
  EXPECT_EQ(load_setting("model"), "haiku");
}

TEST_F(MainFrameTest, WithoutClaudeCodeNoWelcomeIsWrittenAndUsageIsSpokenAtOnce) {
  MessageBoxAnswer no_install(wxID_NO);
  open({}, (folder.path() / "no-such-claude").string());
  pump();
  EXPECT_EQ(transcript_text().find("You are working on"), std::string::npos);
  command(frame, ui::ID_VIEW_USAGE);
  EXPECT_TRUE(said("Plan usage arrives with Claude's first reply in this window."));
  command(frame, ui::ID_CYCLE_MODE);  // still saved, shown and said
  EXPECT_TRUE(said("Permission mode: Accept edits."));
  EXPECT_EQ(frame->status_field(2), "Mode: Accept edits");
}

TEST_F(MainFrameTest, TheGuideAndAboutOpenAsModalsAndGiveFocusBackToTheMessageBox) {
  std::vector<std::string> titles;
  ModalAnswer answer([&](wxDialog* dialog) {
    titles.push_back(dialog->GetTitle().ToStdString(wxConvUTF8));
    dialog->EndModal(wxID_CANCEL);
  });
  MessageBoxAnswer no_install(wxID_NO);  // asked first: the install offer never reaches the other
  open({}, (folder.path() / "no-such-claude").string());
  for (int id : {int(ui::ID_USER_GUIDE), int(wxID_ABOUT)}) command(frame, id);
  ASSERT_TRUE(pump_until([&] { return answer.shown == 2; }, 10));
  pump();
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_NE(titles[0], titles[1]);
  EXPECT_TRUE(pump_until([&] { return wxWindow::FindFocus() == frame->transcript().message_box(); }, 10));
}

// The window on the real Claude Code from the npm registry, signed out, in a fresh HOME and
// without network: it reaches "Ready", and a prompt shows the CLI's not-signed-in answer.
TEST_F(MainFrameTest, TheRealClaudeCodeAnswersInTheWindowWithoutAHang) {
  const std::string exe = real_claude_path();
  if (exe.empty()) GTEST_SKIP() << "Claude Code is not installed (scripts/deps installs it)";
  TempFolder home;
  platform::set_env_var("HOME", home.str());
  for (const char* name : {"ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL", "CLAUDE_CONFIG_DIR"}) {
    platform::set_env_var(name, std::nullopt);
  }
  // Claude Code refuses --allow-dangerously-skip-permissions to root unless told it is sandboxed.
  if (runs_as_root()) platform::set_env_var("IS_SANDBOX", "1");
  open({}, exe);
  ASSERT_TRUE(pump_until([&] { return ready(); }, 90)) << frame->state_field() << "\n" << transcript_text();
  type("Hello");
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("/login") != std::string::npos; }, 90))
      << transcript_text();
  EXPECT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  EXPECT_NE(transcript_text().find("Hello"), std::string::npos);
}

// The road of a typed prompt on the real Claude Code, running real turns against the
// loopback Messages API stand-in: a reply written and spoken, a Write approved in the modal
// dialog and one refused there, Stop in the middle of a slow reply, and the window closed.
TEST_F(MainFrameTest, RealTurnsOnTheRealClaudeCode) {
  const std::string exe = real_claude_path();
  if (exe.empty()) GTEST_SKIP() << "Claude Code is not installed (scripts/deps installs it)";
  MessagesApi api;
  TempFolder home;
  use_claude_env(api, home.str());
  std::vector<std::string> first_lines;
  int asked = 0;
  ModalAnswer answer([&](wxDialog* dialog) {
    if (auto* text_dialog = dynamic_cast<ui::TextDialog*>(dialog)) {
      const std::string body = text_dialog->text->GetValue().ToStdString(wxConvUTF8);
      first_lines.push_back(body.substr(0, body.find('\n')));
    }
    dialog->EndModal(asked++ == 0 ? wxID_OK : wxID_CANCEL);
  });
  const auto allowed = folder.path() / "allowed.txt", refused = folder.path() / "refused.txt";
  api.on_prompt("Greet me", ApiAnswer::text("Hello from the real Claude Code."));
  api.on_prompt(
      "Write two files",
      ApiAnswer::text("Writing them.").then_tool_use("Write", {{"file_path", allowed.string()}, {"content", "yes\n"}}));
  api.on_tool_result(ApiAnswer::tool_use("Write", {{"file_path", refused.string()}, {"content", "no\n"}}));
  api.on_tool_result(ApiAnswer::text("One written, one refused."));
  api.on_prompt("Go slowly", ApiAnswer::text(std::string(3000, 'z')).slowly(std::chrono::milliseconds(40)));

  open({}, exe);
  ASSERT_TRUE(pump_until([&] { return ready(); }, 90)) << frame->state_field() << "\n" << transcript_text();
  type("Greet me");
  ASSERT_TRUE(pump_until([&] { return said("Hello from the real Claude Code."); }, 90)) << transcript_text();
  EXPECT_NE(transcript_text().find("Greet me"), std::string::npos);
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();

  type("Write two files");
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("One written, one refused.") != std::string::npos; }, 90))
      << transcript_text();
  EXPECT_EQ(first_lines,
            (std::vector<std::string>{"Write file: " + allowed.string(), "Write file: " + refused.string()}));
  EXPECT_TRUE(std::filesystem::exists(allowed));
  EXPECT_FALSE(std::filesystem::exists(refused));
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();

  type("Go slowly");
  ASSERT_TRUE(pump_until([&] { return frame->state_field() == "Working" && api.answered().size() == 5; }, 60));
  wxButton* stop = frame->transcript().stop_button();
  ASSERT_TRUE(pump_until([&] { return stop->IsEnabled(); }, 30));
  wxCommandEvent click(wxEVT_BUTTON, stop->GetId());
  click.SetEventObject(stop);
  stop->GetEventHandler()->ProcessEvent(click);
  ASSERT_TRUE(pump_until([&] { return said("Stopped."); }, 30)) << transcript_text();
  EXPECT_TRUE(pump_until([&] { return api.streams_cut() == 1; }, 30));
  EXPECT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();

  close_and_expect_a_quick_end();
}

namespace {

// The commands of the real menu bar, found by walking its menus (the Projects menu and
// the mode, model and effort submenus, which their own owners fill, left out).
std::vector<int> bar_command_ids(wxMenuBar* bar) {
  std::vector<int> ids;
  for (size_t m = 1; m < bar->GetMenuCount(); ++m) {
    for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
      if (item->IsSeparator() || item->IsSubMenu()) continue;
      ids.push_back(item->GetId());
    }
  }
  return ids;
}

}  // namespace

// Claude Code found current, with a report of its install, without asking the machine.
class ScriptedProbes : public ClaudeCodeProbes {
 public:
  CheckFindings check() override { return quick_check(); }
  CheckFindings quick_check() override {
    CheckFindings f;
    f.installed = "2.1.9";
    f.status = "current";
    return f;
  }
  InstallFindings install() override { return {}; }
  std::string installation_report() override { return "Claude Code installation report.\n\nScripted install."; }
  bool loosen_script_policy() override { return false; }
};

TEST_F(MainFrameTest, EveryItemOfTheMenuBarAndEveryToggleKeyReachesItsHandler) {
  make_probes = [] { return std::make_unique<ScriptedProbes>(); };
  // Remote Control, first of the walk, asks Claude Code to host the conversation.
  open({handshake(),
        {{"expect", "control_request"}, {"subtype", "remote_control"}},
        {{"reply", {{"session_url", "https://example.invalid/session/walk"}}}}});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  frame->logic().open_address = [](const std::string&) { return false; };
  // Every dialog is recorded and cancelled; a message box is answered OK at once.
  struct AnswerAll : wxModalDialogHook {
    std::vector<std::string> titles;
    AnswerAll() { Register(); }
    ~AnswerAll() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
      if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        titles.push_back(box->GetCaption().ToStdString(wxConvUTF8));
        return wxID_OK;
      }
      titles.push_back(dialog->GetTitle().ToStdString(wxConvUTF8));
      dialog->CallAfter([dialog] { dialog->CallAfter([dialog] { dialog->EndModal(wxID_CANCEL); }); });
      return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
  } answer;
  std::vector<std::string>& modals = answer.titles;
  // What each command is seen to do: a sentence said, a modal opened, or (for commands
  // built elsewhere) anything said or opened at all.
  enum class Want { said, modal, nothing, anything, hosting };
  struct Row {
    Command command;
    Want want;
    std::string text;
  };
  using C = Command;
  const std::vector<Row> rows = {
      {C::remote_control, Want::hosting, ""},
      {C::attach, Want::modal, "Insert a file"},
      {C::copy_code, Want::said, "No code or commands in Claude's recent replies."},
      {C::links, Want::said, "No links in Claude's replies."},
      {C::tasks, Want::said, "No background tasks in this conversation."},
      {C::rewind, Want::said, "There are no messages in this conversation to go back to."},
      {C::find, Want::modal, "Find"},
      {C::find_next, Want::modal, "Find"},  // no search yet: F3 asks what to find
      {C::find_previous, Want::modal, "Find"},
      {C::check_update, Want::said, "Claude is up to date, version 2.1.9."},
      {C::install_report, Want::said, "Claude Code installation report.\n\nScripted install."},
      {C::login_account, Want::modal, "Sign in to Claude"},
      {C::read_status, Want::said, "Ready. Mode: Manual."},
      {C::view_usage, Want::anything, ""},
      {C::open_usage_page, Want::said, "Could not open a browser automatically. The page is "},
      // With no turn running Stop has nothing to do; the Windows program test stops a turn
      // from this item.
      {C::stop, Want::nothing, ""},
      {C::send_to_background, Want::said, "Claude is not running a command right now."},
      {C::voice_assistant, Want::modal, "Voice Assistant"},
      {C::project_launcher, Want::modal, "Project Launcher"},
      {C::app_settings, Want::modal, "App settings"},
      {C::user_guide, Want::modal, "Vellora user guide"},
      {C::check_app_update, Want::said, "This build of Vellora cannot check for updates."},
      {C::support, Want::said, "Could not open a browser automatically. The page is "},
      {C::about, Want::modal, "About Vellora"},
      {C::toggle_sound, Want::said, "Sound cues are "},
      {C::toggle_speak, Want::said, "Speaking responses is off. Press control shift S to turn it back on."},
      {C::toggle_responses_only, Want::said, "Showing the full conversation."},
      // Last, as they start the conversation again or look for earlier ones.
      {C::continue_last, Want::anything, ""},
      {C::resume_pick, Want::anything, ""},
      {C::new_conversation, Want::anything, ""},
      {C::account_info, Want::modal, "Account info"},
  };
  std::set<Command> tested;
  for (const auto& row : rows) tested.insert(row.command);
  for (int id : bar_command_ids(frame->GetMenuBar())) {
    const auto command = ui::command_of(id);
    if (!command) continue;  // the mode menu's two items, bound by their owner
    EXPECT_TRUE(tested.count(*command) || *command == C::exit) << "no row for the item of id " << id;
  }
  for (const auto& row : rows) {
    const std::size_t notices_before = ui::recorded_notices().size();
    modals.clear();
    command(frame, ui::command_id(row.command));
    const bool seen = pump_until(
        [&] {
          switch (row.want) {
            case Want::said: return said(row.text);
            case Want::modal: return std::find(modals.begin(), modals.end(), row.text) != modals.end();
            case Want::nothing: return true;
            case Want::anything: return ui::recorded_notices().size() > notices_before || !modals.empty();
            case Want::hosting: return frame->remote().active();
          }
          return false;
        },
        30);
    std::string shown;
    for (const auto& m : modals) shown += " [" + m + "]";
    EXPECT_TRUE(seen) << "command " << static_cast<int>(row.command) << " (" << row.text << "), modals:" << shown;
    if (row.want == Want::hosting) {
      // The item's tick follows hosting as the Sessions menu opens.
      wxMenuBar* bar = frame->GetMenuBar();
      wxMenuEvent opened(wxEVT_MENU_OPEN, 0, bar->GetMenu(bar->FindMenu("Sessions")));
      frame->ProcessWindowEvent(opened);
      EXPECT_TRUE(bar->IsChecked(ui::command_id(C::remote_control)));
    }
    ui::clear_recorded_notices();
  }
  EXPECT_FALSE(frame->logic().speak_responses);
  EXPECT_FALSE(frame->logic().responses_only);
}

TEST_F(MainFrameTest, TheBarsOneProjectsMenuListsTheProjectsFolderEachTimeItOpens) {
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  wxMenuBar* bar = frame->GetMenuBar();
  int projects_menus = 0;
  for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
    if (bar->GetMenuLabelText(m) == "Projects") ++projects_menus;
  }
  EXPECT_EQ(projects_menus, 1);
  ASSERT_EQ(bar->GetMenuLabelText(0), "Projects") << "the Projects menu is first on the bar";
  wxMenu* projects = bar->GetMenu(0);
  const auto labels = [&] {
    std::vector<std::string> out;
    for (const wxMenuItem* item : projects->GetMenuItems()) {
      out.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().ToStdString(wxConvUTF8));
    }
    return out;
  };
  const auto has = [&](const std::string& label) {
    const auto all = labels();
    return std::find(all.begin(), all.end(), label) != all.end();
  };
  EXPECT_TRUE(has("Assistant\tCtrl+Shift+A"));
  EXPECT_TRUE(has("Project folder actions"));
  // The projects folder is the working folder here: a project made in it is listed at the
  // next opening, once.
  std::filesystem::create_directories(base_ / "Zeppelin");
  for (int opening = 0; opening < 2; ++opening) {
    wxMenuEvent opened(wxEVT_MENU_OPEN, 0, projects);
    frame->ProcessWindowEvent(opened);
  }
  const auto all = labels();
  EXPECT_EQ(std::count(all.begin(), all.end(), "Zeppelin"), 1) << "listed once after two openings";
}

TEST_F(MainFrameTest, ExitClosesAProjectWindowForGood) {
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  bool gone = false;
  frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == frame) gone = true;
    e.Skip();
  });
  command(frame, wxID_EXIT);
  ASSERT_TRUE(pump_until([&] { return gone; }, 10));
  frame = nullptr;
  platform::workers::wait_all(std::chrono::seconds(20));
}

TEST_F(MainFrameTest, TheToggleKeysWorkFromTheMessageBoxAsTheKeyboardPressesThem) {
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  frame->transcript().message_box()->SetFocus();
  pump();
  wxUIActionSimulator keys;
  struct Case {
    int key;
    int modifiers;
    std::string sentence;
  } cases[] = {
      {'F', wxMOD_CONTROL | wxMOD_SHIFT, "Showing the full conversation."},
      {'S', wxMOD_CONTROL | wxMOD_SHIFT, "Speaking responses is off. Press control shift S to turn it back on."},
      {'B', wxMOD_CONTROL, "Sound cues are "}};
  for (const auto& c : cases) {
    ui::clear_recorded_notices();
    keys.Char(c.key, c.modifiers);
    EXPECT_TRUE(pump_until([&] { return said(c.sentence); }, 10)) << c.sentence;
  }
  EXPECT_TRUE(frame->transcript().message_box()->GetValue().empty()) << "the keys typed nothing";
}

TEST_F(MainFrameTest, TheToggleKeysSayWhenTheirSettingCannotBeSavedAndTheWindowCarriesOn) {
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  // A folder where settings.json belongs: nothing can read or replace it.
  std::filesystem::remove(settings_path());
  std::filesystem::create_directories(std::filesystem::path(settings_path()) / "in the way");
  frame->transcript().message_box()->SetFocus();
  pump();
  wxUIActionSimulator keys;
  struct Case {
    int key;
    std::string sentence;
  } cases[] = {{'S',
                "Speaking responses is off. Press control shift S to turn it back on. The setting could not be "
                "saved: "},
               {'F', "Showing the full conversation. The setting could not be saved: "}};
  for (const auto& c : cases) {
    ui::clear_recorded_notices();
    keys.Char(c.key, wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_TRUE(pump_until([&] { return said(c.sentence); }, 10)) << c.sentence;
  }
  // The window still answers its keys.
  ui::clear_recorded_notices();
  keys.Char('S', wxMOD_CONTROL | wxMOD_SHIFT);
  EXPECT_TRUE(pump_until([&] { return said("Speaking responses is on."); }, 10));
  std::filesystem::remove_all(settings_path());
}

// App settings opened from the Tools menu, changed and saved, then a real turn on the real
// Claude Code against the loopback Messages API stand-in: with responses only off the tool
// request is shown, with speaking off the reply is written but not spoken, and the dark
// theme is painted at once.
TEST_F(MainFrameTest, AppSettingsSavedFromTheMenuApplyToTheNextRealTurn) {
  const std::string exe = real_claude_path();
  if (exe.empty()) GTEST_SKIP() << "Claude Code is not installed (scripts/deps installs it)";
  MessagesApi api;
  TempFolder home;
  use_claude_env(api, home.str());
  api.on_prompt("List the files",
                ApiAnswer::text("Listing them.").then_tool_use("Bash", {{"command", "ls"}, {"description", "List"}}));
  api.on_tool_result(ApiAnswer::text("Here they are."));
  open({}, exe);
  ASSERT_TRUE(pump_until([&] { return ready(); }, 90)) << frame->state_field() << "\n" << transcript_text();

  int saves = 0;
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* settings = dynamic_cast<ui::SettingsDialog*>(dialog);
    if (!settings) {
      dialog->EndModal(wxID_CANCEL);
      return;
    }
    settings->speak_box->SetValue(false);
    settings->responses_only_box->SetValue(false);
    settings->theme_list->SetSelection(2);  // Dark
    ++saves;
    press_button(dialog, wxID_OK);
  });
  command(frame, ui::ID_APP_SETTINGS);
  ASSERT_TRUE(pump_until([&] { return saves == 1 && frame->theme() == "dark"; }, 30));
  EXPECT_EQ(frame->transcript().theme(), "dark");
  EXPECT_EQ(load_setting("theme"), "dark");
  EXPECT_EQ(load_setting("speak_responses"), false);
  EXPECT_EQ(load_setting("responses_only"), false);
  EXPECT_EQ(wxWindow::FindFocus(), frame->transcript().message_box()) << "focus back in the message box";

  ui::clear_recorded_notices();
  type("List the files");
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("Here they are.") != std::string::npos; }, 90))
      << transcript_text();
  EXPECT_NE(transcript_text().find("Bash"), std::string::npos) << "the tool request is shown: " << transcript_text();
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  pump(50);
  EXPECT_FALSE(said("Here they are.")) << "speaking responses is off";
  close_and_expect_a_quick_end();
}

TEST_F(MainFrameTest, AHiddenBackgroundWindowIsShownBeforeItsApprovalIsAsked) {
  std::optional<bool> shown_when_asked;
  ModalAnswer answer([&](wxDialog* dialog) {
    shown_when_asked = frame->IsShown();
    dialog->EndModal(wxID_OK);
  });
  open({handshake(),
        {{"wait_file", "go"}},
        {{"request", ask_tool("Write", {{"file_path", "a.txt"}, {"content", "x"}})}, {"save", "p1"}},
        {{"expect", "control_response"}}},
       std::nullopt, ui::ROLE_ASSISTANT);
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  frame->Hide();
  pump();
  std::ofstream(folder.path() / "go").put('\n');
  ASSERT_TRUE(pump_until([&] { return responses_to(folder.path(), "fake_1").size() == 1; }, 30));
  ASSERT_TRUE(shown_when_asked.has_value()) << "no approval dialog";
  EXPECT_TRUE(*shown_when_asked) << "the dialog opened over a hidden window";
  EXPECT_EQ(responses_to(folder.path(), "fake_1")[0]["response"]["behavior"], "allow");
}

TEST_F(MainFrameTest, TheLaunchersOpeningRequestIsSentAsIfTyped) {
  open({handshake(), {{"expect", "user"}, {"echo", ECHO_UUID}}, assistant("Here are your projects."), result()},
       std::nullopt, ui::ROLE_LAUNCHER);
  frame->send_launcher_opening();
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("Here are your projects.") != std::string::npos; }, 30))
      << transcript_text();
  EXPECT_NE(transcript_text().find("Show me my projects."), std::string::npos);
  bool sent = false;
  for (const auto& line : received(folder.path())) {
    if (line.value("type", "") == "user" && line.dump().find("Show me my projects.") != std::string::npos) sent = true;
  }
  EXPECT_TRUE(sent);
}

namespace {

// A second process of this user, asking this window over the peer pipe as another window
// would: a copy of this program saying procs_helper's asking words.
class PeerAskedWindowTest : public MainFrameTest {
 protected:
  std::string ask(const std::string& words, platform::EnvironmentBlock extra = {}) {
    extra.emplace_back("VT_AS_HELPER", "1");
    vellora::testing::Helper asker(base_, words, extra, platform::own_executable());
    const bool answered = asker.wait_for(words.rfind("ask-status", 0) == 0   ? "status "
                                         : words.rfind("ask-prompt", 0) == 0 ? "prompt "
                                                                             : "remote ");
    const std::string out = asker.output();
    EXPECT_TRUE(answered) << out;
    return out.substr(0, out.find('\n'));
  }
  std::string pid() const { return std::to_string(platform::current_process_id()); }
};

}  // namespace

TEST_F(PeerAskedWindowTest, AnotherProcessOfThisUserIsToldTheWindowsStatusAndNoOtherUserIs) {
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  // The asker's request waits on this thread, the window's GUI thread: it runs meanwhile.
  std::string answer;
  std::thread asking([&] { answer = ask("ask-status " + pid()); });
  ASSERT_TRUE(pump_until([&] { return !answer.empty(); }, 60));
  asking.join();
  EXPECT_EQ(answer, "status " + frame->GetTitle().ToStdString(wxConvUTF8));
  if (!runs_as_root()) GTEST_SKIP() << "another user's process can be run only by the superuser";
  std::thread stranger([&] { answer = ask("ask-status " + pid(), {{"VT_UID", "65534"}}); });
  answer.clear();
  ASSERT_TRUE(pump_until([&] { return !answer.empty(); }, 60));
  stranger.join();
  EXPECT_EQ(answer, "status none");
}

TEST_F(PeerAskedWindowTest, TheProjectLaunchersRequestSwitchesHostingOnWithoutTheClipboardOrALoggedLink) {
  save_setting("stream_log", true);
  const std::string link = "https://example.invalid/session/secret-42";
  open({handshake(),
        {{"expect", "control_request"}, {"subtype", "remote_control"}},
        {{"reply", {{"session_url", link}}}}});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  const std::string title = frame->GetTitle().ToStdString(wxConvUTF8);
  std::string upper = folder.str();
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string answer;
  // The folder as the phone's request names it may differ in letter case.
  std::thread asking([&] { answer = ask("ask-remote " + pid() + " " + upper); });
  ASSERT_TRUE(pump_until([&] { return !answer.empty(); }, 60));
  asking.join();
  EXPECT_EQ(answer, "remote on " + frame->remote().listed_name());
  EXPECT_TRUE(frame->remote().active());
  EXPECT_EQ(frame->GetTitle().ToStdString(wxConvUTF8), title + ". Remote Control on");
  EXPECT_TRUE(said(remote_on_notice(false)));
  // Another folder is not this window's: no answer at all.
  std::thread elsewhere([&] { answer = ask("ask-remote " + pid() + " " + folder.str() + "-other"); });
  answer.clear();
  ASSERT_TRUE(pump_until([&] { return !answer.empty(); }, 60));
  elsewhere.join();
  EXPECT_EQ(answer, "remote none");

  const std::string log_path = *frame->stream_log().path();
  close_and_expect_a_quick_end();
  std::ifstream in(log_path);
  const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("remote_control"), std::string::npos);
  EXPECT_EQ(logged.find("secret-42"), std::string::npos) << "the session link is never logged";
}

int run_procs_helper();
int run_helper(int, char**) { return run_procs_helper(); }

TEST_F(PeerAskedWindowTest, ASpokenStopStopsTheRunningTurnAndIsNeverSentToClaude) {
  std::vector<json> steps = {handshake()};
  for (auto& step : turn_stopped_midway()) steps.push_back(std::move(step));
  steps.push_back({{"stall", true}});
  open(steps);
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  type("do something long");
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("Working on it.") != std::string::npos; }, 30));
  const std::string hwnd = std::to_string(reinterpret_cast<std::intptr_t>(frame->GetHandle()));
  // The background process hands on the words heard with this window in front.
  auto offer = [&](const std::string& words) {
    std::string answer;
    std::thread asking([&] { answer = ask("ask-prompt " + pid() + " " + hwnd + " " + words); });
    EXPECT_TRUE(pump_until([&] { return !answer.empty(); }, 60));
    asking.join();
    return answer;
  };
  EXPECT_EQ(offer("Stop."), "prompt taken");
  ASSERT_TRUE(pump_until([&] { return said("Stopped."); }, 30)) << transcript_text();
  ASSERT_TRUE(pump_until([&] { return ready(); }, 10)) << frame->state_field();
  // With nothing running, another stop phrase changes nothing.
  EXPECT_EQ(offer("never mind"), "prompt taken");
  pump();
  EXPECT_TRUE(ready());
  for (const auto& line : received(folder.path())) {
    if (line.value("type", "") != "user") continue;
    EXPECT_EQ(line.dump().find("Stop."), std::string::npos) << line.dump();
    EXPECT_EQ(line.dump().find("never mind"), std::string::npos) << line.dump();
  }
  EXPECT_EQ(transcript_text().find("never mind"), std::string::npos) << transcript_text();
  // Words meant for another window of this process are not taken.
  EXPECT_EQ(ask("ask-prompt " + pid() + " 1 hello"), "prompt refused");
}

namespace {

// The background process a background window belongs to, recording its notifications.
struct RecordingOwner : BackgroundOwner {
  bool still_wanted() override { return true; }
  void exit() override { ++exits; }
  bool show_assistant() override { return false; }
  void notify(const std::string& title, const std::string& text) override { notified.emplace_back(title, text); }
  std::vector<std::pair<std::string, std::string>> notified;
  int exits = 0;
};

}  // namespace

TEST_F(MainFrameTest, AHiddenBackgroundWindowsAlertAlsoBecomesASystemNotification) {
  for (const char* role : {ui::ROLE_LAUNCHER, ui::ROLE_ASSISTANT}) {
    SCOPED_TRACE(role);
    RecordingOwner host;
    owner = &host;
    open({handshake()}, std::nullopt, role);
    frame->alert("Remote Control connection: reconnecting.", "Remote Control");
    EXPECT_TRUE(pump_until([&] { return said("Remote Control connection: reconnecting."); }, 10));
    EXPECT_TRUE(host.notified.empty()) << "a window on screen speaks for itself";
    // The close a user makes hides a background window.
    frame->Close();
    pump();
    ASSERT_FALSE(frame->IsShown());
    frame->alert("Remote Control connection: disconnected.", "Remote Control");
    ASSERT_EQ(host.notified.size(), 1u);
    EXPECT_EQ(host.notified[0],
              (std::pair<std::string, std::string>{"Remote Control", "Remote Control connection: disconnected."}));
    EXPECT_NE(transcript_text().find("Remote Control connection: disconnected."), std::string::npos);
    EXPECT_EQ(host.exits, 0);
    frame->close_for_good();
    frame = nullptr;
    owner = nullptr;
    pump();
    platform::workers::wait_all(std::chrono::seconds(20));
  }
}

namespace {

// The background process as its voice listener reaches it: this process's one window.
struct OneWindowHost : ListenerHost {
  explicit OneWindowHost(ui::MainFrame& w) : window(w) {}
  bool build_assistant() override { return false; }
  VoiceTurns* assistant_turns() override { return nullptr; }
  bool take_spoken(std::int64_t hwnd, const std::string& text) override { return window.take_spoken(hwnd, text); }
  void notify(const std::string& title, const std::string& text) override { notices.push_back(title + ": " + text); }
  void post(std::function<void()> work) override { ui::post_to_gui(std::move(work)); }
  std::vector<int> program_pids() override { return {}; }
  ui::MainFrame& window;
  std::vector<std::string> notices;
};

}  // namespace

TEST_F(MainFrameTest, WordsHeardWithABackgroundWindowInFrontAreSentToItAsIfTyped) {
  RecordingOwner background;
  owner = &background;
  // The Assistant's window (the Project Launcher's would take them the same way).
  open({handshake(), {{"expect", "user"}, {"echo", ECHO_UUID}}, assistant("Opening it."), result()}, std::nullopt,
       ui::ROLE_ASSISTANT);
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  test::ListenerRig rig;
  rig.prepare(base_);
  rig.put_model();
  const int pid = static_cast<int>(platform::current_process_id());
  rig.set_front(FrontWindow{pid, reinterpret_cast<std::intptr_t>(frame->GetHandle())});
  OneWindowHost host(*frame);
  VoiceListener listener(host, rig.parts(pid));
  listener.apply(true, false);
  ASSERT_TRUE(listener.running());
  ASSERT_TRUE(test::ListenerRig::double_tap());
  ASSERT_TRUE(pump_until([&] { return transcript_text().find("Opening it.") != std::string::npos; }, 60))
      << transcript_text() << ::testing::PrintToString(rig.events.all()) << ::testing::PrintToString(host.notices);
  EXPECT_NE(transcript_text().find("hello"), std::string::npos) << transcript_text();
  bool sent = false;
  for (const auto& line : received(folder.path())) {
    if (line.value("type", "") == "user" && line.dump().find("hello") != std::string::npos) sent = true;
  }
  EXPECT_TRUE(sent) << "the words reached Claude Code as the prompt";
  EXPECT_TRUE(pump_until([&] { return said("Opening it."); }, 10)) << "the window speaks the answer itself";
  EXPECT_EQ(test::ListenerRig::said(), "") << "the listener says nothing of its own";
  listener.stop();
}
