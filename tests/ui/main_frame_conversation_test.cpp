// The window's conversations and the commands on them, end to end: a real window under
// Xvfb on the real Claude Code running real turns against the loopback Messages API
// stand-in (new, continue and resume, undoing a real file edit, a background command,
// copying code, inserting a file), and on fake_claude where the timing of a history load
// has to be forced.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <wx/listbox.h>
#include <wx/uiaction.h>

#include "agent_sdk/sessions.h"
#include "chat/transcript.h"
#include "claude_code/claude_locator.h"
#include "engine/engine_harness.h"
#include "platform/environment.h"
#include "store/paths.h"
#include "support/messages_api.h"
#include "ui/clipboard_run.h"
#include "ui/command_ids.h"
#include "ui/dialogs/attach_dialog.h"
#include "ui/dialogs/rewind_dialog.h"
#include "ui/dialogs/session_dialog.h"
#include "ui/dialogs/tasks_dialog.h"
#include "ui/dialogs/text_dialog.h"
#include "ui/main_frame_fixture.h"
#include "ui/modal_answer.h"
#include "window_logic/main_window/history_load.h"
#include "window_logic/main_window/remote_control.h"

using namespace vellora;
using namespace vellora::test;

namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The window on the real Claude Code, pointed at the stand-in, in a fresh home.
class RealConversationTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    exe = real_claude_for(api, home);
    if (exe.empty()) GTEST_SKIP() << "Claude Code is not installed (scripts/deps installs it)";
  }
  void open_real() {
    open({}, exe);
    ASSERT_TRUE(pump_until([&] { return ready(); }, 90)) << frame->state_field() << "\n" << transcript_text();
  }
  // Types a prompt and waits for the reply's text and for the turn's end.
  void turn(const std::string& prompt, const std::string& reply) {
    type(prompt);
    ASSERT_TRUE(pump_until([&] { return has(reply); }, 90)) << transcript_text();
    ASSERT_TRUE(pump_until([&] { return ready() && !frame->engine()->is_busy(); }, 30)) << frame->state_field();
  }
  bool has(const std::string& text) { return transcript_text().find(text) != std::string::npos; }

  MessagesApi api;
  TempFolder home;
  std::string exe;
};

}  // namespace

TEST_F(RealConversationTest, NewContinueAndResumeShowTheRightConversation) {
  api.on_prompt("Remember apples", ApiAnswer::text("Noted: apples."));
  api.on_prompt("Remember pears", ApiAnswer::text("Noted: pears."));
  api.on_prompt("Which fruit?", ApiAnswer::text("You said apples."));
  open_real();
  turn("Remember apples", "Noted: apples.");

  // Something would be lost, so the new conversation is asked about first.
  {
    MessageBoxAnswer yes(wxID_YES);
    frame->on_new_conversation();
    ASSERT_EQ(yes.captions, std::vector<std::string>{"New conversation"});
    EXPECT_EQ(yes.messages[0],
              "Start a new conversation?\n\nThis one stays saved and can be resumed from the Sessions menu.");
  }
  EXPECT_FALSE(has("Remember apples"));
  EXPECT_TRUE(has("You are working on the"));
  ASSERT_TRUE(pump_until([&] { return ready(); }, 90)) << frame->state_field();
  turn("Remember pears", "Noted: pears.");

  // Continue takes the latest conversation, without a question.
  frame->on_continue_last();
  EXPECT_TRUE(has("Loading your previous conversation, please wait..."));
  ASSERT_TRUE(pump_until([&] { return has("End of the previous conversation. Continue below."); }, 30))
      << transcript_text();
  EXPECT_TRUE(has("Remember pears"));
  EXPECT_TRUE(has("Noted: pears."));
  EXPECT_FALSE(has("Remember apples"));
  EXPECT_TRUE(
      pump_until([&] { return said("Previous conversation loaded. You are at the end of it, continue below."); }, 10));

  // Resume picks the older one in the dialog, newest first.
  std::vector<std::string> rows;
  {
    MessageBoxAnswer none(wxID_NONE);  // no message box is expected
    ModalAnswer pick([&](wxDialog* dialog) {
      auto* sessions = dynamic_cast<ui::SessionDialog*>(dialog);
      ASSERT_NE(sessions, nullptr) << dialog->GetTitle();
      for (unsigned i = 0; i < sessions->list->GetCount(); ++i)
        rows.push_back(sessions->list->GetString(i).utf8_string());
      sessions->list->SetSelection(1);
      dialog->EndModal(wxID_OK);
    });
    frame->on_resume_pick();
    EXPECT_TRUE(none.captions.empty()) << none.messages[0];
  }
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find("Remember pears"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("Remember apples"), std::string::npos) << rows[1];
  ASSERT_TRUE(pump_until([&] { return has("End of the previous conversation. Continue below."); }, 30));
  EXPECT_TRUE(has("Noted: apples."));
  EXPECT_FALSE(has("Remember pears"));
  ASSERT_TRUE(pump_until([&] { return ready(); }, 90)) << frame->state_field();

  // The resumed session is the old one: Claude Code sends the earlier turn with the next.
  turn("Which fruit?", "You said apples.");
  const auto answered = api.answered();
  ASSERT_FALSE(answered.empty());
  EXPECT_TRUE(answered.back().mentions("Remember apples"));
  EXPECT_FALSE(answered.back().mentions("Remember pears"));
  const std::string trace = file_text(std::filesystem::path(logs_dir()) / "resume.log");
  for (const char* step : {"--- continue last conversation", "2 sessions listed", "--- resume a conversation, chosen",
                           "drawing starts", "the CLI reports ready", "--- both halves are over"}) {
    EXPECT_NE(trace.find(step), std::string::npos) << step << "\n" << trace;
  }
}

TEST_F(RealConversationTest, ClaudesFileEditIsUndoneAfterThePreview) {
  const auto file = folder.path() / "notes.txt";
  std::ofstream(file) << "before\n";
  api.on_prompt("Change the notes",
                ApiAnswer::tool_use("Write", {{"file_path", file.string()}, {"content", "after\nand more\n"}}));
  api.on_tool_result(ApiAnswer::text("Changed."));
  std::vector<std::string> titles;
  std::string preview, rewind_row;
  ModalAnswer answer([&](wxDialog* dialog) {
    titles.push_back(dialog->GetTitle().utf8_string());
    if (auto* points = dynamic_cast<ui::RewindDialog*>(dialog)) {
      rewind_row = points->list->GetString(0).utf8_string();
      press_button(dialog, wxID_OK);
    } else if (auto* text = dynamic_cast<ui::TextDialog*>(dialog);
               text && titles.back() == "Undo Claude's file changes") {
      preview = text->text->GetValue().utf8_string();
      dialog->EndModal(wxID_OK);
    } else {
      dialog->EndModal(wxID_OK);  // the approval of the Write
    }
  });
  open_real();
  // Nothing to go back to yet.
  frame->on_rewind();
  pump();
  EXPECT_TRUE(said("There are no messages in this conversation to go back to."));
  turn("Change the notes", "Changed.");
  ASSERT_EQ(file_text(file), "after\nand more\n");

  frame->on_rewind();
  ASSERT_TRUE(pump_until([&] { return said("Claude's file changes since your message"); }, 60))
      << transcript_text() << "\n"
      << frame->state_field();
  EXPECT_EQ(rewind_row, "Change the notes");
  EXPECT_EQ(preview.substr(0, preview.find('\n')),
            "Undo Claude's changes to 1 file since your message: Change the notes")
      << preview;
  EXPECT_NE(preview.find("notes.txt"), std::string::npos) << preview;
  EXPECT_EQ(file_text(file), "before\n");
  EXPECT_EQ(frame->state_field(), "Ready");
}

TEST_F(RealConversationTest, ABackgroundCommandIsAnnouncedListedReadAndStoppedFromTheTasksDialog) {
  api.on_prompt("Start the server", ApiAnswer::tool_use("Bash", {{"command", "echo listening; sleep 60"},
                                                                 {"description", "Run the slow server"},
                                                                 {"run_in_background", true}}));
  api.on_tool_result(ApiAnswer::text("It runs in the background."));
  std::vector<std::string> rows_at_open, rows_after_stop;
  std::string output_title, output;
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* tasks = dynamic_cast<ui::TasksDialog*>(dialog);
    if (!tasks) {
      if (auto* text = dynamic_cast<ui::TextDialog*>(dialog); text && dialog->GetParent() != frame) {
        output_title = dialog->GetTitle().utf8_string();  // the output, over the tasks dialog
        output = text->text->GetValue().utf8_string();
      }
      dialog->EndModal(wxID_OK);  // else the approval of the command
      return;
    }
    for (unsigned i = 0; i < tasks->list->GetCount(); ++i)
      rows_at_open.push_back(tasks->list->GetString(i).utf8_string());
    ASSERT_TRUE(tasks->view_output->IsEnabled());
    // Claude Code may not have the first line yet: read until it has.
    for (int tries = 0; tries < 20 && output.find("listening") == std::string::npos; ++tries) {
      output_title.clear();
      click(tasks->view_output);
      ASSERT_TRUE(pump_until([&] { return !output_title.empty(); }, 15)) << "no output dialog";
      if (output.find("listening") == std::string::npos) pump_until([] { return false; }, 0.5);
    }
    EXPECT_NE(output.find("listening"), std::string::npos) << output;
    EXPECT_EQ(output_title, "Output of Run the slow server");
    EXPECT_TRUE(tasks->stop_task->IsEnabled());
    click(tasks->stop_task);
    // The stop shows up as the task's ending, in the open dialog.
    EXPECT_TRUE(pump_until([&] { return !tasks->stop_task->IsEnabled(); }, 30));
    for (unsigned i = 0; i < tasks->list->GetCount(); ++i)
      rows_after_stop.push_back(tasks->list->GetString(i).utf8_string());
    dialog->EndModal(wxID_CANCEL);
  });
  open_real();
  frame->on_tasks();
  pump();
  EXPECT_TRUE(said("No background tasks in this conversation."));
  turn("Start the server", "It runs in the background.");
  ASSERT_TRUE(pump_until([&] { return has("Background task started: Run the slow server."); }, 30))
      << transcript_text();

  frame->on_tasks();
  ASSERT_TRUE(pump_until([&] { return !rows_after_stop.empty(); }, 90)) << transcript_text();
  EXPECT_EQ(rows_at_open, std::vector<std::string>{"Command: Run the slow server, running for under a minute"});
  EXPECT_EQ(rows_after_stop, std::vector<std::string>{"Command: Run the slow server, stopped within a minute"});
  EXPECT_TRUE(pump_until([&] { return has("Background task stopped: Run the slow server."); }, 30))
      << transcript_text();
  EXPECT_EQ(frame->tasks_dialog(), nullptr);
}

TEST_F(RealConversationTest, CodeIsCopiedAtOnceOrPickedFromSeveral) {
  api.on_prompt("One command", ApiAnswer::text("Run this:\n\n```\nmake test\n```"));
  api.on_prompt("Two blocks", ApiAnswer::text("First:\n\n```sh\nmake\nmake install\n```\n\nThen `ls -la` to look."));
  int pickers = 0;
  ModalAnswer answer([&](wxDialog* dialog) {
    ++pickers;
    auto* list = dynamic_cast<wxListBox*>(dialog->FindWindow("Code items"));
    if (!list) list = dynamic_cast<wxListBox*>(wxWindow::FindWindowByName("Code items", dialog));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 2u);
    list->SetSelection(0);
    press_button(dialog, wxID_OK);
  });
  open_real();
  frame->on_copy_code();
  EXPECT_TRUE(said("No code or commands in Claude's recent replies."));
  turn("One command", "make test");
  frame->on_copy_code();
  pump();
  EXPECT_EQ(pickers, 0);
  EXPECT_TRUE(said("Copied: make test"));
  EXPECT_EQ(read_clipboard_here(), "make test");

  turn("Two blocks", "to look.");
  frame->on_copy_code();
  ASSERT_TRUE(pump_until([&] { return said("Copied 2 lines of code."); }, 10));
  EXPECT_EQ(pickers, 1);
  EXPECT_EQ(read_clipboard_here(), "make\nmake install");
}

TEST_F(RealConversationTest, AFileFoundByTheProjectSearchIsMentionedInTheMessage) {
  std::ofstream(folder.path() / "notes.md") << "# Notes\n";
  std::vector<std::string> rows;
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* attach = dynamic_cast<ui::AttachDialog*>(dialog);
    ASSERT_NE(attach, nullptr);
    // Claude Code answers the dialog's first, empty search with the project's files.
    const bool listed = pump_until(
        [&] {
          for (unsigned i = 0; i < attach->list->GetCount(); ++i) {
            if (attach->list->GetString(i) == "notes.md") return true;
          }
          return false;
        },
        30);
    for (unsigned i = 0; i < attach->list->GetCount(); ++i) rows.push_back(attach->list->GetString(i).utf8_string());
    if (!listed) {
      dialog->EndModal(wxID_CANCEL);
      return;
    }
    attach->list->SetStringSelection("notes.md");
    click(attach->insert);
  });
  open_real();
  frame->transcript().set_draft("Please read");
  frame->on_attach();
  ASSERT_TRUE(pump_until([&] { return said("Inserted notes.md."); }, 60)) << ::testing::PrintToString(rows);
  EXPECT_EQ(frame->transcript().draft(), "Please read @notes.md ");
  EXPECT_EQ(frame->attach_dialog(), nullptr);
  EXPECT_TRUE(api.answered().empty()) << "nothing is sent";
}

// fake_claude: the saved conversation is written by the test, and the history load's timing
// is forced.

namespace {

class SavedConversationTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    platform::set_env_var("CLAUDE_CONFIG_DIR", config.str());
    save_conversation({{"An old question", "An old answer"}});
  }
  // Writes the saved conversation, a question and its answer a turn, the first turn's uuids
  // u1 and a1.
  void save_conversation(const std::vector<std::pair<std::string, std::string>>& turns) {
    const auto dir =
        config.path() / "projects" / sdk::project_folder_name(std::filesystem::canonical(folder.path()).string());
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / (std::string(SAVED) + ".jsonl"), std::ios::trunc);
    json parent = nullptr;
    for (std::size_t i = 0; i < turns.size(); ++i) {
      const std::string u = "u" + std::to_string(i + 1), a = "a" + std::to_string(i + 1);
      out << json{{"type", "user"},
                  {"uuid", u},
                  {"parentUuid", parent},
                  {"message", {{"role", "user"}, {"content", turns[i].first}}}}
                 .dump()
          << "\n"
          << json{{"type", "assistant"},
                  {"uuid", a},
                  {"parentUuid", u},
                  {"message", {{"role", "assistant"}, {"content", {{{"type", "text"}, {"text", turns[i].second}}}}}}}
                 .dump()
          << "\n";
      parent = a;
    }
  }
  void TearDown() override {
    MainFrameTest::TearDown();
    platform::set_env_var("CLAUDE_CONFIG_DIR", std::nullopt);
  }
  static constexpr const char* SAVED = "55555555-5555-4555-8555-555555555555";
  TempFolder config;
};

}  // namespace

TEST_F(SavedConversationTest, AWindowOpenedToResumeShowsTheSavedConversation) {
  write_scenario(folder.path(), {handshake()});
  ui::MainFrameOptions options;
  options.cwd = folder.str();
  options.cli_path = fake_claude_path();
  options.resume = SAVED;
  frame = new ui::MainFrame(options);
  frame->Show();
  ASSERT_TRUE(
      pump_until([&] { return transcript_text().find("End of the previous conversation.") != std::string::npos; }, 30))
      << transcript_text();
  EXPECT_NE(transcript_text().find("An old question"), std::string::npos);
  EXPECT_NE(transcript_text().find("An old answer"), std::string::npos);
  EXPECT_EQ(transcript_text().find("You are working on"), std::string::npos) << "no welcome for a resumed one";
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  EXPECT_EQ(frame->conversation().checkpoints.text_of("u1"), "An old question");
  const std::string argv = [&] {
    std::ifstream in(folder.path() / "argv.json");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  EXPECT_NE(argv.find(SAVED), std::string::npos) << argv;
}

// A window hosting Remote Control that resumes another conversation: the end of hosting is
// written and said first, as the load begins.
TEST_F(SavedConversationTest, ResumingWhileHostingSaysThatRemoteControlEnded) {
  save(REMOTE_EXPLAINED, true);  // told before: no explanation opens
  open({handshake(),
        {{"expect", "control_request"}, {"subtype", "remote_control"}},
        {{"reply", {{"session_url", "https://example.invalid/session/resume"}}}}});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  command(frame, ui::command_id(Command::remote_control));
  ASSERT_TRUE(pump_until([&] { return frame->remote().active(); }, 30));
  ui::clear_recorded_notices();
  frame->restart_engine(std::nullopt, std::string(SAVED), false);
  const std::string ended =
      "Remote Control was switched off with the previous conversation. Turn it on again from the Sessions menu to "
      "reach this one.";
  EXPECT_TRUE(pump_until([&] { return said(ended); }, 10));
  EXPECT_NE(transcript_text().find(ended), std::string::npos);
  ASSERT_TRUE(
      pump_until([&] { return transcript_text().find("End of the previous conversation.") != std::string::npos; }, 30));
}

TEST_F(SavedConversationTest, AHistoryLoadBegunForAnEarlierConversationNeverDrawsIntoTheNewOne) {
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  // The history is read on a worker; the new conversation comes before its answer is taken.
  frame->restart_engine(std::nullopt, std::string(SAVED), false);
  frame->new_conversation();
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  pump_until([] { return false; }, 1.5);  // time for a late read to land, were it taken
  EXPECT_EQ(transcript_text().find("An old"), std::string::npos) << transcript_text();
  EXPECT_EQ(transcript_text().find("End of the previous conversation"), std::string::npos);
  EXPECT_NE(transcript_text().find("You are working on"), std::string::npos);
  EXPECT_FALSE(frame->conversation().history.loading());
  EXPECT_EQ(frame->conversation().checkpoints.size(), 0u);
}

// A conversation of about 2 MB (a link in every third line) resumed in an open window. It is
// said to be loaded once it is all in the transcript (its text, links and caret, which is what
// a screen reader reads) while GTK still lays it out on screen in its own time; meanwhile the
// window's keys, GTK's own caret keys and posted calls (how Claude Code's events come) are
// answered, each in a pass of its own, and once it is laid out the caret's line is in view.
TEST_F(SavedConversationTest, AVeryLongConversationIsSaidToBeLoadedOnceItIsInTheTranscriptWithKeysAnsweredMeanwhile) {
  std::string answer;
  for (int i = 0; answer.size() < 20 * 1024; ++i) {
    answer += "Line " + std::to_string(i) + " of the answer, with **some** words and `code`";
    if (i % 3 == 0) answer += " and https://example.com/page/" + std::to_string(i);
    answer += "\n";
  }
  std::vector<std::pair<std::string, std::string>> turns;
  for (int i = 0; i < 110; ++i) turns.emplace_back("Question " + std::to_string(i), answer);
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  save_conversation(turns);
  wxUIActionSimulator keyboard;  // made first: making one runs the loop
  auto& view = frame->transcript();
  ui::clear_recorded_notices();
  frame->restart_engine(std::nullopt, std::string(SAVED), false);
  ASSERT_TRUE(pass_by_pass_until([&] { return said("Previous conversation loaded"); }, 60));
  ASSERT_TRUE(view.chat().laying_out()) << "the sentence waited for GTK to lay the whole conversation out";

  const auto& model = view.model();
  ASSERT_GT(model.length(), 2'000'000u);
  const std::string text = transcript_text();
  EXPECT_EQ(text, [&] {
    std::string laid_out;
    for (const auto& run : chat::Transcript(model).layout()) laid_out += run.text;
    return laid_out;
  }());
  EXPECT_TRUE(text.ends_with(LOAD_END_LINE));
  const std::size_t last = model.messages().size() - 1;
  EXPECT_EQ(view.chat().selection(),
            std::make_pair(static_cast<long>(model.start_of(last)), static_cast<long>(model.start_of(last))));
  std::size_t underlined = 0;
  for (const auto& link : model.links()) {
    wxTextAttr style;
    view.chat().control()->GetStyle(link.start + 1, style);  // the text is ASCII: units are characters
    if (style.GetFontUnderlined()) ++underlined;
  }
  EXPECT_EQ(underlined, model.links().size());
  EXPECT_GT(underlined, 10'000u);

  // The previous message's letter, then GTK's own Down, with focus in the transcript.
  view.chat().control()->SetFocus();
  ui::clear_recorded_notices();
  keyboard.Char('H', wxMOD_SHIFT);
  const long previous = static_cast<long>(model.start_of(last - 1));
  bool laid_out_first = true;
  ASSERT_TRUE(pass_by_pass_until(
      [&] {
        if (view.chat().selection().first != previous) return false;
        laid_out_first = !view.chat().laying_out();
        return true;
      },
      30));
  EXPECT_FALSE(laid_out_first) << "the letter waited for GTK's layout";
  EXPECT_TRUE(said(model.messages()[last - 1].display));
  keyboard.Char(WXK_DOWN);
  ASSERT_TRUE(pass_by_pass_until(
      [&] {
        if (view.chat().selection().first == previous) return false;
        laid_out_first = !view.chat().laying_out();
        return true;
      },
      30));
  EXPECT_FALSE(laid_out_first) << "Down waited for GTK's layout";
  EXPECT_GT(view.chat().selection().first, previous);
  bool posted = false;
  frame->CallAfter([&] { posted = true; });
  ASSERT_TRUE(pass_by_pass_until(
      [&] {
        if (!posted) return false;
        laid_out_first = !view.chat().laying_out();
        return true;
      },
      30));
  EXPECT_FALSE(laid_out_first) << "a posted call waited for GTK's layout";

  // GTK scrolls there once it has laid everything out, in steps of its own animation.
  ASSERT_TRUE(pump_until([&] { return !view.chat().laying_out(); }, 120));
  const auto caret_in_view = [&] {
    const wxPoint at = view.chat().control()->PositionToCoords(view.chat().selection().first);
    return at.y >= 0 && at.y < view.chat().control()->GetClientSize().y;
  };
  EXPECT_TRUE(pump_until(caret_in_view, 10)) << "the caret's line never came into view";
}

TEST_F(MainFrameTest, ClearWithoutClaudeCodeSaysSoAndStartsNothing) {
  MessageBoxAnswer no_install(wxID_NO);
  open({}, (folder.path() / "no-such-claude").string());
  ASSERT_TRUE(pump_until([&] { return frame->state_field() == "Claude Code is not installed"; }, 30));
  type("queued first");
  type("/clear");
  EXPECT_EQ(frame->engine(), nullptr);
  EXPECT_EQ(frame->logic().queued(), 0u);
  EXPECT_EQ(frame->state_field(), "Claude Code is not installed");
  EXPECT_TRUE(said("Claude Code is not installed."));
  EXPECT_EQ(transcript_text().find("queued first"), std::string::npos);
  // Stop with nothing running leaves nothing behind.
  frame->logic().on_stop();
  EXPECT_EQ(frame->state_field(), "Claude Code is not installed");
}

// A new conversation asked for while Claude Code is still being looked for: the only
// `claude` on the path is a wrapper script that names the real program (fake_claude) when
// the test lets it, so the look lasts as long as the test wants. The welcome is written
// once, when the look has ended, and spoken once.
TEST_F(MainFrameTest, ANewConversationWhileClaudeCodeIsLookedForWritesTheWelcomeOnce) {
  TempFolder bin, real;
  const auto program = real.path() / CLAUDE_COMMAND;
  std::filesystem::copy_file(fake_claude_path(), program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const auto go = folder.path() / "go";
  {
    std::ofstream script(bin.path() / CLAUDE_COMMAND);
    script << "#!/bin/sh\nwhile [ ! -e '" << go.string() << "' ]; do sleep 0.05; done\necho 'Path: " << program.string()
           << "'\n";
  }
  std::filesystem::permissions(bin.path() / CLAUDE_COMMAND, std::filesystem::perms::owner_all);
  const auto path = platform::env_var("PATH");
  platform::set_env_var("PATH", bin.str() + ":/usr/bin:/bin");
  forget_exe_detection();
  write_scenario(folder.path(), {handshake()});
  ui::MainFrameOptions options;
  options.cwd = folder.str();
  frame = new ui::MainFrame(options);
  frame->Show();
  frame->Raise();
  ASSERT_TRUE(pump_until([&] { return frame->IsActive(); })) << "the window never became active";
  EXPECT_EQ(frame->state_field(), "Starting Claude...");

  command(frame, ui::ID_NEW_CONVERSATION);
  EXPECT_EQ(frame->engine(), nullptr);
  std::ofstream(go).put('\n');
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field() << "\n" << transcript_text();
  EXPECT_EQ(frame->located_cli(), program.string());
  const std::string welcome = "You are working on the " + folder.path().filename().string() + " project.";
  const std::string text = transcript_text();
  const auto first = text.find(welcome);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(welcome, first + 1), std::string::npos) << "the welcome is written twice:\n" << text;
  ASSERT_TRUE(pump_until([&] { return said(welcome); }, 10));
  pump();
  const auto& notices = ui::recorded_notices();
  EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                          [&](const auto& n) { return n.text.find(welcome) != std::string::npos; }),
            1);
  platform::set_env_var("PATH", path);
  forget_exe_detection();
}

TEST_F(MainFrameTest, ResumingInAFolderWithoutSavedConversationsSaysSo) {
  TempFolder config;
  platform::set_env_var("CLAUDE_CONFIG_DIR", config.str());
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  {
    MessageBoxAnswer ok(wxID_OK);
    frame->on_resume_pick();
    frame->on_continue_last();
    EXPECT_EQ(ok.captions, (std::vector<std::string>{"Resume a conversation", "Continue last conversation"}));
    EXPECT_EQ(ok.messages, std::vector<std::string>(2, "There are no previous conversations in this folder yet."));
  }
  EXPECT_EQ(frame->state_field(), "Ready") << "nothing else changes";
  EXPECT_NE(transcript_text().find("You are working on"), std::string::npos);
  platform::set_env_var("CLAUDE_CONFIG_DIR", std::nullopt);
}

TEST_F(MainFrameTest, ARestartIntoAnotherFolderMovesTheTitleAndTheFolderLock) {
  TempFolder other;
  write_scenario(other.path(), {handshake()});
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  EXPECT_FALSE(FolderLock(folder.str()).acquire()) << "this window holds its folder";
  frame->restart_engine(other.str(), std::nullopt, false);
  EXPECT_EQ(frame->cwd(), other.str());
  EXPECT_EQ(frame->GetTitle().utf8_string(), "Vellora Project 1. " + other.path().filename().string());
  EXPECT_TRUE(FolderLock(folder.str()).acquire()) << "the old folder was let go";
  EXPECT_FALSE(FolderLock(other.str()).acquire());
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  EXPECT_NE(transcript_text().find("You are working on the " + other.path().filename().string()), std::string::npos);
}

TEST_F(RealConversationTest, ACommandHoldingUpTheTurnIsSentToTheBackground) {
  api.on_prompt("Run the long build",
                ApiAnswer::tool_use("Bash", {{"command", "sleep 45"}, {"description", "Long build"}}));
  api.on_tool_result(ApiAnswer::text("The build goes on in the background."));
  ModalAnswer approve([&](wxDialog* dialog) { dialog->EndModal(wxID_OK); });
  open_real();
  frame->on_send_to_background();
  EXPECT_TRUE(said("Claude is not running a command right now."));
  type("Run the long build");
  ASSERT_TRUE(pump_until([&] { return frame->conversation().tasks.foreground_running(); }, 60)) << transcript_text();
  frame->on_tasks();
  pump();
  EXPECT_TRUE(
      said("No background tasks in this conversation. Claude is running a command now: Control Shift B sends "
           "it to the background."));
  frame->on_send_to_background();
  ASSERT_TRUE(pump_until([&] { return said("Moved to the background: Long build."); }, 30)) << transcript_text();
  EXPECT_TRUE(pump_until([&] { return has("The build goes on in the background."); }, 60)) << transcript_text();
}

namespace {

// A tool server of the user's own, in their Claude Code configuration: a shell script that
// speaks just enough of the tool-server protocol to offer one tool, "probe".
void add_users_tool_server(const std::filesystem::path& home) {
  const std::filesystem::path script = home / "user-tools.sh";
  std::ofstream(script) << R"(#!/bin/sh
while IFS= read -r line; do
  id=$(printf '%s' "$line" | sed -n 's/.*"id": *\([0-9][0-9]*\).*/\1/p')
  case "$line" in
    *'"initialize"'*) printf '{"jsonrpc":"2.0","id":%s,"result":{"protocolVersion":"2024-11-05","capabilities":{"tools":{}},"serverInfo":{"name":"user-tools","version":"1"}}}\n' "$id" ;;
    *'"tools/list"'*) printf '{"jsonrpc":"2.0","id":%s,"result":{"tools":[{"name":"probe","description":"A probe.","inputSchema":{"type":"object","properties":{}}}]}}\n' "$id" ;;
    *) if [ -n "$id" ]; then printf '{"jsonrpc":"2.0","id":%s,"result":{}}\n' "$id"; fi ;;
  esac
done
)";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const json config = {{"mcpServers", {{"user-tools", {{"type", "stdio"}, {"command", script.string()}}}}}};
  std::ofstream(home / ".claude.json") << config.dump();
}

}  // namespace

TEST_F(RealConversationTest, EachRoleGivesClaudeTheToolsAndInstructionsOfThatRole) {
  add_users_tool_server(home.path());
  struct Case {
    const char* role;
    bool built_in_tools;  // Claude Code's own, such as Bash
    bool users_tools;     // the user's own tool servers
    bool launcher_prompt;
  };
  for (const Case& c : {Case{ui::ROLE_PROJECT, true, true, false}, Case{ui::ROLE_LAUNCHER, false, false, true},
                        Case{ui::ROLE_ASSISTANT, true, true, false}}) {
    SCOPED_TRACE(c.role);
    const std::string prompt = std::string("Which tools, ") + c.role + "?";
    api.on_prompt(prompt, ApiAnswer::text(std::string("Answered the ") + c.role + "."));
    // The Project Launcher asks for Remote Control first, which the stand-in cannot give, so
    // its state never reads Ready: the prompt waits in the queue until Claude Code is ready.
    open({}, exe, c.role);
    type(prompt);
    ASSERT_TRUE(pump_until([&] { return has(std::string("Answered the ") + c.role + "."); }, 90))
        << frame->state_field() << "\n"
        << transcript_text();
    std::optional<ApiRequest> asked;
    for (const ApiRequest& request : api.answered()) {
      if (request.last_user_text().find(prompt) != std::string::npos) asked = request;
    }
    ASSERT_TRUE(asked.has_value());
    std::string offered;
    for (const json& tool : asked->body.value("tools", json::array())) offered += tool.value("name", "") + " ";
    SCOPED_TRACE("offered: " + offered);
    // Claude Code offers some tools only by name, to be loaded when wanted, and names a tool
    // server still connecting; either way the request names what the session may use.
    const std::string whole = asked->body.dump();
    auto named = [&](const std::string& what) { return whole.find(what) != std::string::npos; };
    EXPECT_EQ(asked->offers_tool("Bash"), c.built_in_tools);
    EXPECT_EQ(asked->offers_tool("Read"), c.built_in_tools);
    EXPECT_EQ(named("user-tools"), c.users_tools);
    EXPECT_TRUE(named("mcp__vellora__list_projects")) << "the program's own tools, in every role";
    EXPECT_TRUE(named("mcp__vellora__open_project"));
    EXPECT_EQ(named("PROJECT LAUNCHER"), c.launcher_prompt);
    frame->close_for_good();
    frame = nullptr;
    pump();
    platform::workers::wait_all(std::chrono::seconds(20));
  }
}
