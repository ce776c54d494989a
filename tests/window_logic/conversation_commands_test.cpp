// The window's commands on its conversation and the resumed-history load, driven through
// the window's behaviour with a recording surface, recording dialogs and a recording engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "store/paths.h"
#include "store/store_fixture.h"
#include "window_logic/fake_engine.h"
#include "window_logic/main_window/conversation_commands.h"
#include "window_logic/main_window/main_frame.h"
#include "window_logic/recording_surface.h"

using namespace vellora;
using vellora::test::FakeEngine;
using vellora::test::RecordingSurface;
using Json = nlohmann::json;
namespace ev = vellora::engine::ev;

namespace {

struct RecordingDialogs : ConversationDialogs {
  bool tasks_open = false, attach_open = false;
  int tasks_opened = 0, refreshes = 0;
  std::vector<std::string> outputs, errors;                  // "title|output", the error sentences
  std::vector<std::string> suggestions;                      // "query|path,path|error"
  std::optional<std::pair<std::string, std::string>> point;  // the rewind point the user picks
  std::vector<std::vector<std::pair<std::string, std::string>>> points_offered;
  bool undo = false;
  std::vector<std::string> previews;
  std::optional<std::string> code;  // what the picker answers
  int pickers = 0;
  bool clipboard_works = true;
  std::vector<std::string> copied;
  // Runs while the preview is open (a turn starting, say).
  std::function<void()> while_preview;

  void open_tasks_dialog() override { ++tasks_opened; }
  bool tasks_dialog_open() const override { return tasks_open; }
  void refresh_tasks_dialog() override { ++refreshes; }
  void show_task_output(const std::string& title, const std::string& output) override {
    outputs.push_back(title + "|" + output);
  }
  void show_task_error(const std::string& sentence) override { errors.push_back(sentence); }
  bool attach_dialog_open() const override { return attach_open; }
  void show_file_suggestions(const std::string& query, const std::vector<std::string>& paths,
                             const std::string& error) override {
    std::string joined;
    for (const auto& p : paths) joined += (joined.empty() ? "" : ",") + p;
    suggestions.push_back(query + "|" + joined + "|" + error);
  }
  std::optional<std::pair<std::string, std::string>> choose_rewind_point(
      const std::vector<std::pair<std::string, std::string>>& points) override {
    points_offered.push_back(points);
    return point;
  }
  bool confirm_rewind(const std::string& preview) override {
    previews.push_back(preview);
    if (while_preview) while_preview();
    return undo;
  }
  std::optional<std::string> choose_code(const std::vector<copy_code::CodeItem>&, bool) override {
    ++pickers;
    return code;
  }
  bool copy_to_clipboard(const std::string& text) override {
    if (!clipboard_works) return false;
    copied.push_back(text);
    return true;
  }
};

struct RecordingLoadView : LoadView {
  bool timer = false;
  std::vector<std::pair<std::string, unsigned>> reads;  // (session id, generation)
  std::vector<SpeakerLine> drawn;
  std::string done_text;
  std::function<void()> then;

  void start_load_timer() override { timer = true; }
  void stop_load_timer() override { timer = false; }
  void read_history(const std::string& session_id, const std::string&, unsigned generation) override {
    reads.emplace_back(session_id, generation);
  }
  void draw_history(const std::vector<SpeakerLine>& lines, const std::string& done,
                    std::function<void()> after) override {
    drawn.insert(drawn.end(), lines.begin(), lines.end());
    done_text = done;
    then = std::move(after);
  }
};

ev::Task task(const std::string& subtype, const Json& data) { return task_board::read_task_message(subtype, data); }
ev::Task started(const std::string& id, bool background, const std::string& description = "npm test",
                 const std::string& type = "local_bash") {
  return task("task_started",
              {{"task_id", id}, {"description", description}, {"task_type", type}, {"is_backgrounded", background}});
}
ev::Task patched(const std::string& id, Json patch) {
  return task("task_updated", {{"task_id", id}, {"patch", patch}});
}

class ConversationCommandsTest : public vellora::testing::WorkingFolderTest {
 protected:
  ConversationCommandsTest() : logic(surface), commands(logic, surface, dialogs, view) {
    logic.add_listener(commands);
    logic.set_filter(&commands.history);
    logic.set_engine(&engine);
    logic.cwd = "C:\\work\\proj";
    commands.history.clock = [this] { return now; };
  }
  // Every line appended under `label`.
  std::vector<std::string> lines_of(const std::string& label) const {
    std::vector<std::string> out;
    for (const auto& [l, t] : surface.lines) {
      if (l == label) out.push_back(t);
    }
    return out;
  }

  RecordingSurface surface;
  RecordingDialogs dialogs;
  RecordingLoadView view;
  FakeEngine engine;
  FrameLogic logic;
  ConversationCommands commands;
  double now = 100;
};

}  // namespace

TEST_F(ConversationCommandsTest, TaskNewsIsWrittenPlayedAndSpokenAsItsKindAsks) {
  struct Case {
    const char* why;
    std::vector<ev::Task> events;
    bool speak;
    std::vector<std::string> system;  // the lines written under "System"
    std::vector<std::string> cues, said, replies;
  };
  const std::vector<Case> cases = {
      {"a task started in the background is told as a reply",
       {started("t1", true)},
       true,
       {"Background task started: npm test."},
       {},
       {},
       {"Background task started: npm test."}},
      {"with speech off it is only written",
       {started("t1", true)},
       false,
       {"Background task started: npm test."},
       {},
       {},
       {}},
      {"a foreground command is no news", {started("t1", false)}, true, {}, {}, {}, {}},
      {"moved to the background part way: spoken at once even with speech off",
       {started("t1", false), patched("t1", {{"is_backgrounded", true}})},
       false,
       {"Moved to the background: npm test."},
       {},
       {"Moved to the background: npm test."},
       {}},
      {"a background task that finishes plays task_done",
       {started("t1", true), task("task_notification", {{"task_id", "t1"}, {"status", "completed"}})},
       false,
       {"Background task started: npm test.", "Background task finished: npm test."},
       {"task_done"},
       {},
       {}},
      {"one that fails plays the error cue",
       {started("t1", true), patched("t1", {{"status", "failed"}})},
       false,
       {"Background task started: npm test.", "Background task failed: npm test."},
       {"error"},
       {},
       {}},
  };
  for (const auto& c : cases) {
    RecordingSurface s;
    FrameLogic l(s);
    ConversationCommands cc(l, s, dialogs, view);
    l.add_listener(cc);
    l.set_filter(&cc.history);
    l.speak_responses = c.speak;
    for (const auto& e : c.events) l.apply_event(e);
    std::vector<std::string> system;
    for (const auto& [label, text] : s.lines) {
      if (label == "System") system.push_back(text);
    }
    EXPECT_EQ(system, c.system) << c.why;
    EXPECT_EQ(s.cues, c.cues) << c.why;
    EXPECT_EQ(s.said, c.said) << c.why;
    EXPECT_EQ(s.replies, c.replies) << c.why;
  }
}

TEST_F(ConversationCommandsTest, TheOpenTasksDialogIsRefreshedByEveryTaskMessageAndForegroundTasksEndWithTheTurn) {
  dialogs.tasks_open = true;
  logic.apply_event(ev::Busy{true});
  logic.apply_event(started("fg", false));
  logic.apply_event(task("task_progress", {{"task_id", "fg"}}));
  EXPECT_EQ(dialogs.refreshes, 2) << "refreshed whether or not there was news";
  EXPECT_TRUE(commands.tasks.foreground_running());
  logic.apply_event(ev::Busy{false});
  EXPECT_FALSE(commands.tasks.foreground_running()) << "a foreground task cannot outlive its turn";
}

TEST_F(ConversationCommandsTest, TheTasksCommandOpensTheDialogOnlyWhenThereIsSomethingToList) {
  commands.show_tasks();
  EXPECT_EQ(surface.said.back(), "No background tasks in this conversation.");
  logic.apply_event(started("fg", false));
  commands.show_tasks();
  EXPECT_EQ(surface.said.back(),
            "No background tasks in this conversation. Claude is running a command now: Control Shift B sends it "
            "to the background.");
  EXPECT_EQ(dialogs.tasks_opened, 0);
  logic.apply_event(started("bg", true));
  commands.show_tasks();
  EXPECT_EQ(dialogs.tasks_opened, 1);
  dialogs.tasks_open = true;
  commands.show_tasks();
  EXPECT_EQ(dialogs.tasks_opened, 1) << "not opened twice";
}

TEST_F(ConversationCommandsTest, SendToBackgroundAsksOnlyWhileACommandHoldsUpTheTurn) {
  commands.send_to_background();
  EXPECT_EQ(surface.said.back(), "Claude is not running a command right now.");
  logic.apply_event(started("fg", false));
  commands.send_to_background();
  EXPECT_EQ(engine.requests, std::vector<std::string>{"background"});
  logic.set_engine(nullptr);
  commands.send_to_background();
  EXPECT_EQ(surface.said.back(), "Claude is not running a command right now.");
  commands.read_task_output("fg");  // dropped without an engine
  commands.stop_task("fg");
  EXPECT_EQ(engine.requests.size(), 1u);
}

TEST_F(ConversationCommandsTest, TaskAnswersShowTheOutputOrTellTheFailure) {
  logic.apply_event(started("t1", true, "npm test"));
  commands.read_task_output("t1");
  commands.stop_task("t1");
  EXPECT_EQ(engine.requests, (std::vector<std::string>{"output:t1", "stop:t1"}));

  logic.apply_event(ev::TaskAction{"output", "t1", {{"output", "\x1b[32mok\x1b[0m\n"}}, std::nullopt});
  logic.apply_event(ev::TaskAction{"output", "gone", {{"output", "x"}}, std::nullopt});
  EXPECT_EQ(dialogs.outputs, (std::vector<std::string>{"Output of npm test|ok", "Output of the task|x"}));
  logic.apply_event(ev::TaskAction{"stop", "t1", Json::object(), std::nullopt});
  EXPECT_EQ(dialogs.outputs.size(), 2u) << "a stop that worked is told by the task's ending";

  struct Case {
    const char* action;
    std::optional<std::string> id;
    const char* sentence;
  };
  const std::vector<Case> cases = {
      {"output", "t1", "Could not read the output of npm test. No such task."},
      {"stop", "gone", "Could not stop the task. No such task."},
      {"background", std::nullopt, "Could not send it to the background. No such task."},
      {"other", std::nullopt, "No such task."},
  };
  for (bool open : {true, false}) {
    dialogs.tasks_open = open;
    for (const auto& c : cases) {
      surface.cues.clear();
      logic.apply_event(ev::TaskAction{c.action, c.id, nullptr, std::string("No such task.")});
      EXPECT_EQ(surface.cues, std::vector<std::string>{"error"}) << c.action;
      if (open) {
        EXPECT_EQ(dialogs.errors.back(), c.sentence) << "a box over the open dialog";
      } else {
        EXPECT_EQ(surface.lines.back(), (std::pair<std::string, std::string>("System", c.sentence)));
        EXPECT_EQ(surface.said.back(), c.sentence);
      }
    }
  }
  EXPECT_EQ(dialogs.errors.size(), cases.size());
}

TEST_F(ConversationCommandsTest, FileSuggestionsGoToTheOpenDialogOrAreAnsweredAtOnceWithoutAnEngine) {
  logic.apply_event(ev::FileSuggestions{"src", {"src/a.cpp"}, std::nullopt});
  EXPECT_TRUE(dialogs.suggestions.empty()) << "no dialog, nothing to hand it to";
  dialogs.attach_open = true;
  commands.suggest_files("src");
  EXPECT_EQ(engine.requests, std::vector<std::string>{"suggest:src"});
  logic.apply_event(ev::FileSuggestions{"src", {"src/a.cpp", "src/b/"}, std::nullopt});
  logic.set_engine(nullptr);
  commands.suggest_files("doc");
  EXPECT_EQ(dialogs.suggestions, (std::vector<std::string>{"src|src/a.cpp,src/b/|", "doc||Claude is not running."}));
}

TEST_F(ConversationCommandsTest, ARewindIsRefusedWhenItCannotRun) {
  struct Case {
    const char* why;
    bool engine, busy, points;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"no engine", false, false, true, "Claude is not running."},
      {"a turn runs", true, true, true, "Claude is working. Stop it or let it finish, then undo its changes."},
      {"no prompt yet", true, false, false, "There are no messages in this conversation to go back to."},
  };
  for (const auto& c : cases) {
    commands.clear();
    if (c.points) logic.apply_event(ev::Prompt{"u1", "Write a file"});
    logic.set_engine(c.engine ? &engine : nullptr);
    engine.busy = c.busy;
    commands.choose_rewind();
    EXPECT_EQ(surface.said.back(), c.said) << c.why;
  }
  EXPECT_TRUE(dialogs.points_offered.empty());
  EXPECT_TRUE(engine.requests.empty());
}

TEST_F(ConversationCommandsTest, ARewindRunsThroughItsDryRunPreviewAndRealRun) {
  logic.apply_event(ev::Prompt{"u1", "Write the first file"});
  logic.apply_event(ev::Prompt{"u2", "<task-notification>done</task-notification>"});  // Claude Code's own
  logic.apply_event(ev::Prompt{"u3", "Now the second"});
  dialogs.point = {"u1", "Write the first file"};
  commands.choose_rewind();
  ASSERT_EQ(dialogs.points_offered.size(), 1u);
  EXPECT_EQ(dialogs.points_offered[0], (std::vector<std::pair<std::string, std::string>>{
                                           {"u3", "Now the second"}, {"u1", "Write the first file"}}));
  EXPECT_EQ(surface.statuses.back(), "Checking what would change");
  EXPECT_EQ(engine.requests, std::vector<std::string>{"rewind:u1:dry"});

  const Json dry = {
      {"canRewind", true}, {"filesChanged", {"C:\\work\\proj\\src\\a.txt"}}, {"insertions", 2}, {"deletions", 1}};
  dialogs.undo = true;
  logic.apply_event(ev::Rewind{"u1", true, dry, std::nullopt});
  ASSERT_EQ(dialogs.previews.size(), 1u);
  EXPECT_EQ(dialogs.previews[0].substr(0, dialogs.previews[0].find('\n')),
            "Undo Claude's changes to 1 file since your message: Write the first file");
  EXPECT_NE(dialogs.previews[0].find("\nsrc\\a.txt\n"), std::string::npos) << dialogs.previews[0];
  EXPECT_EQ(surface.statuses.back(), "Undoing file changes");
  EXPECT_EQ(engine.requests, (std::vector<std::string>{"rewind:u1:dry", "rewind:u1:real"}));

  logic.apply_event(ev::Rewind{"u1", false, {{"canRewind", true}, {"skippedLinks", 1}}, std::nullopt});
  const std::string done =
      "Claude's file changes since your message \"Write the first file\" are undone. 1 file could not be put back "
      "safely and were left as they are.";
  EXPECT_EQ(surface.lines.back(), (std::pair<std::string, std::string>("System", done)));
  EXPECT_EQ(surface.said.back(), done);
  EXPECT_EQ(surface.statuses.back(), "Ready");
}

TEST_F(ConversationCommandsTest, ARewindPreviewCancelledOrOverrunByATurnUndoesNothing) {
  logic.apply_event(ev::Prompt{"u1", "Write it"});
  const Json dry = {{"canRewind", true}, {"filesChanged", {"C:\\work\\proj\\a.txt"}}};
  dialogs.undo = false;
  logic.apply_event(ev::Rewind{"u1", true, dry, std::nullopt});
  EXPECT_EQ(dialogs.previews.size(), 1u);
  EXPECT_EQ(surface.statuses.back(), "Ready");
  dialogs.undo = true;
  dialogs.while_preview = [&] { engine.busy = true; };
  logic.apply_event(ev::Rewind{"u1", true, dry, std::nullopt});
  EXPECT_EQ(surface.said.back(), "Claude is working. Stop it or let it finish, then undo its changes.");
  EXPECT_TRUE(engine.requests.empty());
}

TEST_F(ConversationCommandsTest, RewindAnswersThatCannotGoOnAreTold) {
  logic.apply_event(ev::Prompt{"u1", "Write it"});
  struct Case {
    ev::Rewind answer;
    const char* said;
  };
  const std::vector<Case> cases = {
      {{"u1", true, {{"canRewind", false}, {"error", "No checkpoint."}}, std::nullopt},
       "Could not undo Claude's file changes. No checkpoint."},
      {{"u1", true, {{"canRewind", false}}, std::nullopt},
       "Could not undo Claude's file changes. Claude Code cannot undo them from there."},
      {{"u1", false, nullptr, std::string("Claude is not running.")},
       "Could not undo Claude's file changes. Claude is not running."},
      {{"u1", true, {{"canRewind", true}, {"filesChanged", Json::array()}}, std::nullopt},
       "No files have changed since that message."},
  };
  for (const auto& c : cases) {
    surface.cues.clear();
    logic.apply_event(c.answer);
    EXPECT_EQ(surface.said.back(), c.said);
    EXPECT_EQ(surface.statuses.back(), "Ready") << c.said;
    EXPECT_EQ(surface.cues.empty(), std::string(c.said).rfind("Could not", 0) != 0) << c.said;
  }
  EXPECT_TRUE(dialogs.previews.empty());
  EXPECT_TRUE(engine.requests.empty());
}

TEST_F(ConversationCommandsTest, CopyCodeCopiesOneItemAtOnceAndAsksAmongMore) {
  commands.on_code_list({}, true);
  EXPECT_EQ(surface.said.back(), "No code or commands in this message.");
  commands.on_code_list({}, false);
  EXPECT_EQ(surface.said.back(), "No code or commands in Claude's recent replies.");
  commands.on_code_list({{"ls -la", false}}, true);
  EXPECT_EQ(dialogs.pickers, 0);
  EXPECT_EQ(surface.said.back(), "Copied: ls -la");
  const std::vector<copy_code::CodeItem> two = {{"a\nb\nc", true}, {"make", false}};
  dialogs.code = "a\nb\nc";
  commands.on_code_list(two, true);
  EXPECT_EQ(surface.said.back(), "Copied 3 lines of code.");
  dialogs.code.reset();
  commands.on_code_list(two, true);
  EXPECT_EQ(dialogs.pickers, 2);
  EXPECT_EQ(dialogs.copied, (std::vector<std::string>{"ls -la", "a\nb\nc"}));
  commands.copy_code_to_clipboard("", true);
  dialogs.clipboard_works = false;
  commands.copy_code_to_clipboard("x", false);
  EXPECT_EQ(surface.said.back(), "Could not open the clipboard. Try again.");
  EXPECT_EQ(dialogs.copied.size(), 2u);
}

TEST(ConversationWording, CopiedSentences) {
  struct Case {
    std::string text;
    bool block;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"one\ntwo\nthree", true, "Copied 3 lines of code."},
      {"  npm test  ", true, "Copied: npm test"},
      {std::string(80, 'x'), true, "Copied: " + std::string(80, 'x')},
      {std::string(81, 'x'), false, "Copied 81 characters."},
      // Characters, not bytes: 80 accented letters are said in full.
      {[] {
         std::string s;
         for (int i = 0; i < 80; ++i) s += "\xc3\xa9";
         return s;
       }(),
       false, ""},
      {"a\nb", false, "Copied: a\nb"},
  };
  for (const auto& c : cases) {
    const std::string expected = c.sentence.empty() ? "Copied: " + c.text : c.sentence;
    EXPECT_EQ(copied_sentence(c.text, c.block), expected) << c.text;
  }
}

TEST(ConversationWording, TheNewConversationQuestion) {
  const std::string kept = "\n\nThis one stays saved and can be resumed from the Sessions menu.";
  EXPECT_EQ(new_conversation_question(false, RemoteStanding::off), "Start a new conversation?" + kept);
  EXPECT_EQ(new_conversation_question(true, RemoteStanding::off),
            "Claude is still working. Stop and start a new conversation?" + kept);
  EXPECT_EQ(new_conversation_question(false, RemoteStanding::on),
            "Start a new conversation?\n\nRemote Control will be switched off. Turn it on again from the Sessions "
            "menu to reach the new conversation from your phone." +
                kept);
  EXPECT_EQ(new_conversation_question(false, RemoteStanding::automatic),
            "Start a new conversation?\n\nRemote Control restarts with the new conversation. The phone has to "
            "switch to it in the Code list." +
                kept);
}

TEST_F(ConversationCommandsTest, WhatARestartLoses) {
  EXPECT_FALSE(logic.conversation_in_progress());
  engine.busy = true;
  EXPECT_TRUE(logic.conversation_in_progress());
  engine.busy = false;
  engine.accepting = false;
  logic.on_send("queued");
  EXPECT_TRUE(logic.conversation_in_progress());
  logic.discard_queued();
  engine.accepting = true;
  logic.on_send("sent");
  EXPECT_TRUE(logic.conversation_in_progress());
  logic.restart_conversation(std::nullopt);
  EXPECT_FALSE(logic.conversation_in_progress());
  EXPECT_EQ(logic.session_id(), std::nullopt);
  logic.restart_conversation("s-1");
  EXPECT_TRUE(logic.conversation_in_progress()) << "a resumed conversation has something to lose";
  EXPECT_EQ(logic.session_id(), "s-1");
}

// The history load

namespace {

History two_turns() {
  History h;
  h.lines = {{"You", "Earlier question"}, {"Claude", "Earlier answer"}};
  h.points = {{"p1", "Earlier question"}};
  return h;
}

}  // namespace

TEST_F(ConversationCommandsTest, ALongLoadIsTickedAndSpokenOnItsSchedule) {
  commands.history.start("s-1", "/work/proj");
  EXPECT_EQ(surface.statuses.back(), "Loading previous conversation");
  EXPECT_EQ(surface.elapsed.back(), 0);
  EXPECT_TRUE(view.timer);
  std::vector<double> sounds, first, later;
  const double start = now;
  for (int i = 1; i <= 18; ++i) {  // ticks every half second for nine seconds
    now = start + i * 0.5;
    const int beats = surface.heartbeats;
    const auto said = surface.said.size();
    commands.history.tick();
    if (surface.heartbeats > beats) sounds.push_back(now - start);
    if (surface.said.size() > said) {
      (surface.said.back() == LOAD_FIRST_SENTENCE ? first : later).push_back(now - start);
    }
  }
  EXPECT_EQ(sounds, (std::vector<double>{2, 4, 6, 8}));
  EXPECT_EQ(first, std::vector<double>{1.5});
  EXPECT_EQ(later, std::vector<double>{7.5});
  EXPECT_EQ(surface.elapsed.back(), 9);
}

TEST_F(ConversationCommandsTest, AQuickLoadSaysOnlyItsClosingSentence) {
  commands.history.start("s-1", "/work/proj");
  now += 0.4;
  commands.history.tick();
  commands.history.read(view.reads.at(0).second, two_turns());
  ASSERT_TRUE(view.then);
  now += 0.3;
  view.then();
  EXPECT_TRUE(surface.said.empty());
  EXPECT_EQ(surface.heartbeats, 0);
  EXPECT_EQ(view.done_text, LOAD_DONE_SENTENCE);
  EXPECT_EQ(surface.statuses.back(), "Ready");
  EXPECT_EQ(surface.elapsed.back(), std::nullopt);
  EXPECT_FALSE(view.timer);
}

TEST_F(ConversationCommandsTest, EventsDuringALoadWaitForTheHistoryAndQueuedPromptsFollowIt) {
  commands.history.start("s-1", "/work/proj");
  logic.on_send("typed during the load");
  EXPECT_TRUE(engine.sent.empty()) << "held in the queue while loading";
  logic.apply_event(ev::Busy{true});  // applied at once
  EXPECT_TRUE(surface.busy);
  logic.apply_event(ev::AssistantText{"A streamed reply", true});
  logic.apply_event(ev::ToolUse{"Bash", Json::object(), "t", true});
  logic.apply_event(ev::Prompt{"p2", "Live prompt"});  // applied at once
  EXPECT_TRUE(surface.lines.empty());
  bool waited = false;
  commands.history.when_loaded([&] { waited = true; });

  commands.history.read(view.reads.at(0).second, two_turns());
  EXPECT_EQ(view.drawn, (std::vector<SpeakerLine>{
                            {"You", "Earlier question"}, {"Claude", "Earlier answer"}, {"System", LOAD_END_LINE}}));
  EXPECT_TRUE(surface.lines.empty()) << "nothing replays until the history is on screen";
  EXPECT_FALSE(waited);
  view.then();
  EXPECT_EQ(surface.lines,
            (std::vector<std::pair<std::string, std::string>>{{"Claude (background)", "A streamed reply"},
                                                              {"Claude (background tool)", "Requesting Bash tool."},
                                                              {"You", "typed during the load"}}));
  EXPECT_EQ(engine.sent, std::vector<std::string>{"typed during the load"});
  EXPECT_TRUE(waited);
  // The stored prompts become rewind points beside the live ones.
  EXPECT_EQ(commands.checkpoints.size(), 2u);
  EXPECT_EQ(commands.checkpoints.text_of("p1"), "Earlier question");
  EXPECT_EQ(commands.checkpoints.text_of("p2"), "Live prompt");
  bool at_once = false;
  commands.history.when_loaded([&] { at_once = true; });
  EXPECT_TRUE(at_once);
}

TEST_F(ConversationCommandsTest, ALoadOfAnEarlierConversationNeverDrawsIntoTheNewOne) {
  commands.history.start("old", "/work/proj");
  logic.apply_event(ev::AssistantText{"late reply of the old one", false});
  commands.history.start("new", "/work/proj");  // resumed again before the first load ended
  commands.history.read(view.reads.at(0).second, two_turns());
  EXPECT_TRUE(view.drawn.empty()) << "the first read is of a conversation no longer shown";
  History fresh;
  fresh.lines = {{"You", "New one"}};
  commands.history.read(view.reads.at(1).second, fresh);
  auto then_new = view.then;
  // A new conversation replaces the resumed one while it is being drawn.
  commands.history.cancel();
  EXPECT_FALSE(commands.history.loading());
  then_new();
  EXPECT_TRUE(surface.lines.empty()) << "held events of a given-up load are dropped";
  EXPECT_EQ(commands.checkpoints.size(), 0u) << "the dropped read's prompts were never taken";
}

TEST_F(ConversationCommandsTest, AHistoryThatCannotBeReadIsOneErrorLineAndTheLoadEnds) {
  engine.accepting = true;
  commands.history.start("s-1", "/work/proj");
  logic.on_send("waiting");
  History broken;
  broken.error = "no such session";
  commands.history.read(view.reads.at(0).second, broken);
  EXPECT_EQ(view.drawn, (std::vector<SpeakerLine>{{"Error", "Could not load history: no such session"},
                                                  {"System", LOAD_END_LINE}}));
  view.then();
  EXPECT_EQ(engine.sent, std::vector<std::string>{"waiting"});
}

TEST_F(ConversationCommandsTest, TheResumeTraceWritesOneTimedLineAStepUntilBothHalvesAreOver) {
  resume_trace::mark("stray");  // no trace running: nothing
  resume_trace::begin("continue last conversation");
  resume_trace::mark("1 sessions listed");
  logic.apply_event(ev::Ready{});  // the ready half, before the history is drawn
  commands.history.start("s-1", "/work/proj");
  commands.history.read(view.reads.at(0).second, two_turns());
  view.then();
  resume_trace::mark("late");
  std::ifstream in(std::filesystem::path(logs_dir()) / "resume.log");
  std::vector<std::string> steps;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "{time stamp} {text}": the text is what follows the seconds' "s  ", or the "--- " line.
    const auto dash = line.find("--- ");
    const auto secs = line.find("s  ");
    steps.push_back(dash != std::string::npos && (secs == std::string::npos || dash < secs) ? line.substr(dash)
                                                                                            : line.substr(secs + 3));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"--- continue last conversation", "1 sessions listed",
                                             "the CLI reports ready", "drawing starts",
                                             "on screen, and the load is over", "--- both halves are over"}));
  EXPECT_EQ(resume_trace::seconds_text(1.23), "  1.23s");
  EXPECT_EQ(resume_trace::seconds_text(123.456), "123.46s");
}
