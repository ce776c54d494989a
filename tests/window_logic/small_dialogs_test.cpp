// The dialogs' decisions without windows: code item rows, the tasks list's refresh plan
// and actions, and the project search's answers.
#include <gtest/gtest.h>

#include "window_logic/dialogs/attach_dialog.h"
#include "window_logic/dialogs/copy_code_dialog.h"
#include "window_logic/dialogs/tasks_dialog.h"

namespace vellora {
namespace {

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CopyCodeRows, NameEachItemByItsFirstLineWithText) {
  struct Case {
    std::string text;
    bool block;
    std::string row;
  };
  const std::vector<Case> cases = {
      {"npm test", false, "Command: npm test"},
      {"  git status  ", false, "Command: git status"},
      {"make", true, "Code block, 1 line: make"},
      {"\n   \nint main() {}\n", true, "Code block, 3 lines: int main() {}"},
      {"a\r\nb\r\nc", true, "Code block, 3 lines: a"},
      {"a\n\n\nb", true, "Code block, 4 lines: a"},
      {"   ", true, "Code block, 1 line: "},
      {"", false, "Command: "},
      {repeated("x", 70), false, "Command: " + repeated("x", 70)},
      {repeated("x", 71), false, "Command: " + repeated("x", 70) + "..."},
      // Characters, not bytes: 71 "é" keep 70.
      {repeated("\xC3\xA9", 71), true, "Code block, 1 line: " + repeated("\xC3\xA9", 70) + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(copy_code::describe({c.text, c.block}), c.row) << c.text;
}

task_rows::Row row(const char* id, const char* text) { return {id, text}; }

TEST(TaskRows, RefreshRewritesOnlyChangedTextsOrRebuildsKeepingTheSelection) {
  using R = std::vector<task_rows::Row>;
  struct Case {
    const char* name;
    R shown, rows;
    std::optional<std::string> selected;
    task_rows::Refresh plan;
  } cases[] = {
      {"nothing changed", {row("a", "A"), row("b", "B")}, {row("a", "A"), row("b", "B")}, "b", {false, {}, {}}},
      {"one text changed",
       {row("a", "A running"), row("b", "B")},
       {row("a", "A done"), row("b", "B")},
       "a",
       {false, {0}, {}}},
      {"new task keeps the selected one",
       {row("a", "A"), row("b", "B")},
       {row("c", "C"), row("a", "A"), row("b", "B")},
       "b",
       {true, {}, 2}},
      {"order changed", {row("a", "A"), row("b", "B")}, {row("b", "B"), row("a", "A")}, "a", {true, {}, 1}},
      {"selected task gone: first row", {row("a", "A"), row("b", "B")}, {row("b", "B")}, "a", {true, {}, 0}},
      {"first drawing", {}, {row("a", "A")}, std::nullopt, {true, {}, 0}},
      {"all gone", {row("a", "A")}, {}, "a", {true, {}, std::nullopt}},
      {"still empty", {}, {}, std::nullopt, {false, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = task_rows::plan_refresh(c.shown, c.rows, c.selected);
    EXPECT_EQ(plan.rebuild, c.plan.rebuild);
    EXPECT_EQ(plan.rewrite, c.plan.rewrite);
    EXPECT_EQ(plan.select, c.plan.select);
  }
}

TEST(TaskRows, ActionsFollowTheSelectedTask) {
  auto task = [](const char* type, const char* state) {
    task_board::Task t;
    t.id = "t";
    t.type = type;
    t.state = state;
    return t;
  };
  struct Case {
    const char* name;
    std::optional<task_board::Task> task;
    task_rows::Actions actions;
  } cases[] = {
      {"nothing selected", std::nullopt, {false, false}},
      {"running command", task("local_bash", "running"), {true, true}},
      {"ended command", task("local_bash", "completed"), {true, false}},
      {"running subagent", task("local_agent", "running"), {false, true}},
      {"stopped monitor", task("monitor", "stopped"), {true, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(task_rows::actions_for(c.task), c.actions) << c.name;
}

TEST(TaskRows, RowsComeFromTheBoardsBackgroundTasksInItsOrder) {
  double now = 100;
  task_board::TaskBoard board([&] { return now; });
  board.apply(task_board::read_task_message(
      "task_started",
      {{"task_id", "old"}, {"description", "review"}, {"task_type", "local_agent"}, {"is_backgrounded", true}}));
  board.apply(task_board::read_task_message("task_notification", {{"task_id", "old"}, {"status", "completed"}}));
  now = 200;
  board.apply(task_board::read_task_message("task_started",
                                            {{"task_id", "fg"}, {"description", "ls"}, {"task_type", "local_bash"}}));
  board.apply(task_board::read_task_message(
      "task_started",
      {{"task_id", "run"}, {"description", "npm test"}, {"task_type", "local_bash"}, {"is_backgrounded", true}}));
  now = 400;
  const auto rows = task_rows::rows_of(board);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "run");
  EXPECT_EQ(rows[0].text, board.describe(*board.get("run")));
  EXPECT_EQ(rows[0].text, "Command: npm test, running for 3 minutes");
  EXPECT_EQ(rows[1].id, "old");
}

TEST(FileSearch, AnswersAreShownRetriedAndSaid) {
  // Each step: ask (query, quiet) or answer (query, results, error), and the outcome.
  struct Step {
    bool ask;
    std::string query;
    bool quiet;
    std::size_t results;
    std::string error;
    file_search::Outcome outcome;
  };
  const auto ask = [](std::string query, bool quiet) { return Step{true, std::move(query), quiet, 0, "", {}}; };
  const auto answer = [](std::string query, std::size_t results, std::string error, file_search::Outcome outcome) {
    return Step{false, std::move(query), false, results, std::move(error), std::move(outcome)};
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"the opening search says nothing", {ask("", true), answer("", 12, "", {true, false, std::nullopt})}},
      {"the opening search says an error",
       {ask("", true), answer("", 0, "Claude is not running.", {true, false, "Claude is not running."})}},
      {"a typed search says its count", {ask("abc", false), answer("abc", 3, "", {true, false, "3 matches."})}},
      {"one match", {ask("a", false), answer("a", 1, "", {true, false, "1 match."})}},
      {"an answer for an earlier query is dropped",
       {ask("ab", false), ask("abc", false), answer("ab", 5, "", {false, false, std::nullopt}),
        answer("abc", 2, "", {true, false, "2 matches."})}},
      {"an answer before any search is dropped", {answer("", 2, "", {false, false, std::nullopt})}},
      {"an empty answer is asked once more, then said",
       {ask("zz", false), answer("zz", 0, "", {true, true, std::nullopt}), ask("zz", false),
        answer("zz", 0, "", {true, false, "No matches."}), ask("zz", false),
        answer("zz", 0, "", {true, false, "No matches."})}},
      {"an empty answer to the empty query is not retried",
       {ask("", false), answer("", 0, "", {true, false, "No matches."})}},
      {"an error is said at once, never retried",
       {ask("x", false), answer("x", 0, "Claude is not running.", {true, false, "Claude is not running."})}},
      {"a quiet retry stays quiet",
       {ask("q", true), answer("q", 0, "", {true, true, std::nullopt}), ask("q", true),
        answer("q", 4, "", {true, false, std::nullopt})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    file_search::Search search;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.ask) {
        search.asked(step.query, step.quiet);
        EXPECT_EQ(search.last_query(), step.query);
        EXPECT_EQ(search.quiet(), step.quiet);
      } else {
        EXPECT_EQ(search.answer(step.query, step.results, step.error), step.outcome) << "step " << i;
      }
    }
  }
}

}  // namespace
}  // namespace vellora
