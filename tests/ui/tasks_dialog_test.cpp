// The Background tasks dialog over a real task board, while tasks start and end with the
// dialog open.
#include <gtest/gtest.h>

#include "ui/dialog_parts.h"
#include "ui/dialogs/tasks_dialog.h"
#include "ui/gui_util.h"
#include "ui/list_drive.h"
#include "ui/modal_answer.h"

namespace vellora::ui {
namespace {

using task_board::TaskBoard;
using test::click;
using test::ModalAnswer;
using test::press_escape;
using test::pump_until;
using test::select_row;

class TasksDialogTest : public ::testing::Test {
 protected:
  double now = 1000;
  TaskBoard board{[this] { return now; }};
  std::vector<std::string> outputs, stops;

  void start(const std::string& id, const std::string& type, const std::string& description) {
    board.apply(task_board::read_task_message(
        "task_started",
        {{"task_id", id}, {"description", description}, {"task_type", type}, {"is_backgrounded", true}}));
  }
  void end(const std::string& id, const std::string& status = "completed") {
    board.apply(task_board::read_task_message("task_notification", {{"task_id", id}, {"status", status}}));
  }
  // A subagent that finished earlier, then a command still running.
  void two_tasks() {
    start("agent", "local_agent", "review the diff");
    now += 30;
    end("agent");
    now += 60;
    start("cmd", "local_bash", "npm test");
    now += 200;
  }
  std::unique_ptr<TasksDialog> make() {
    return std::make_unique<TasksDialog>(
        nullptr, board, [this](const std::string& id) { outputs.push_back(id); },
        [this](const std::string& id) { stops.push_back(id); });
  }
  std::vector<std::string> described() {
    std::vector<std::string> rows;
    for (const auto& task : board.background()) rows.push_back(board.describe(task));
    return rows;
  }
};

TEST_F(TasksDialogTest, ListsRunningFirstWithTheFirstRowSelected) {
  two_tasks();
  auto dialog = make();
  EXPECT_EQ(dialog->GetTitle(), "Background tasks");
  EXPECT_EQ(dialog->list->GetName(), "Tasks");
  EXPECT_EQ(list_rows(dialog->list), (std::vector<std::string>{"Command: npm test, running for 3 minutes",
                                                               "Agent: review the diff, finished within a minute"}));
  EXPECT_EQ(dialog->list->GetSelection(), 0);
  EXPECT_EQ(dialog->selected()->id, "cmd");
  EXPECT_EQ(dialog->view_output->GetLabel(), "View &output");
  EXPECT_EQ(dialog->stop_task->GetLabel(), "&Stop task");
  EXPECT_EQ(dialog->close->GetLabel(), "&Close");
  EXPECT_EQ(dialog->GetDefaultItem(), dialog->view_output);
  EXPECT_TRUE(dialog->view_output->IsEnabled());
  EXPECT_TRUE(dialog->stop_task->IsEnabled());
}

TEST_F(TasksDialogTest, ButtonsFollowTheSelectedTask) {
  two_tasks();
  start("mon", "monitor", "tail the log");
  end("mon", "stopped");
  auto dialog = make();
  struct Case {
    const char* id;
    bool view, stop;
  } cases[] = {{"cmd", true, true}, {"agent", false, false}, {"mon", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto rows = board.background();
    int row = wxNOT_FOUND;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].id == c.id) row = static_cast<int>(i);
    select_row(dialog->list, row);
    EXPECT_EQ(dialog->selected()->id, c.id);
    EXPECT_EQ(dialog->view_output->IsEnabled(), c.view);
    EXPECT_EQ(dialog->stop_task->IsEnabled(), c.stop);
  }
  select_row(dialog->list, wxNOT_FOUND);
  EXPECT_FALSE(dialog->selected());
  EXPECT_FALSE(dialog->view_output->IsEnabled());
  EXPECT_FALSE(dialog->stop_task->IsEnabled());
}

TEST_F(TasksDialogTest, ActionsGoToTheHandlersAndLeaveTheDialogOpenUntilClose) {
  two_tasks();
  for (bool escape : {false, true}) {
    outputs.clear();
    stops.clear();
    auto dialog = make();
    ModalAnswer answer([&](wxDialog*) {
      click(dialog->view_output);
      click(dialog->stop_task);
      EXPECT_TRUE(dialog->IsModal()) << "neither action closes the dialog";
      select_row(dialog->list, 1);  // the finished subagent: neither action holds
      click(dialog->view_output);
      click(dialog->stop_task);
      if (escape) {
        press_escape(dialog.get());
      } else {
        click(dialog->close);
      }
    });
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    EXPECT_EQ(outputs, std::vector<std::string>{"cmd"});
    EXPECT_EQ(stops, std::vector<std::string>{"cmd"});
  }
}

TEST_F(TasksDialogTest, AnEndingCommandChangesOnlyItsRowAndTheFocusLeavesStop) {
  two_tasks();
  auto dialog = make();
  bool focused = false;
  ModalAnswer answer([&](wxDialog*) {
    dialog->stop_task->SetFocus();
    focused = pump_until([&] { return wxWindow::FindFocus() == dialog->stop_task; });
    // Rows are rewritten, not rebuilt: the list keeps its selection and is told of no
    // new selection.
    int selection_events = 0;
    dialog->list->Bind(wxEVT_LISTBOX, [&](wxCommandEvent& e) {
      ++selection_events;
      e.Skip();
    });
    now += 60;
    end("cmd");
    dialog->refresh();
    EXPECT_EQ(list_rows(dialog->list), described());
    EXPECT_EQ(list_rows(dialog->list)[0], "Command: npm test, finished after 4 minutes");
    EXPECT_EQ(dialog->list->GetSelection(), 0);
    EXPECT_EQ(dialog->selected()->id, "cmd");
    EXPECT_EQ(selection_events, 0);
    EXPECT_FALSE(dialog->stop_task->IsEnabled());
    EXPECT_TRUE(dialog->view_output->IsEnabled());
    if (focused) {
      EXPECT_TRUE(pump_until([&] { return wxWindow::FindFocus() == dialog->list; }));
    }
    press_escape(dialog.get());
  });
  EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
  EXPECT_TRUE(focused) << "the dialog could not take the focus on this display";
}

TEST_F(TasksDialogTest, ANewTaskRebuildsTheRowsAndKeepsTheSelectedTask) {
  two_tasks();
  auto dialog = make();
  select_row(dialog->list, 1);
  ASSERT_EQ(dialog->selected()->id, "agent");
  now += 10;
  start("new", "local_bash", "cargo build");
  dialog->refresh();
  EXPECT_EQ(list_rows(dialog->list), described());
  ASSERT_EQ(dialog->list->GetCount(), 3u);
  EXPECT_EQ(dialog->selected()->id, "agent");
  EXPECT_EQ(dialog->list->GetSelection(), 2);
  EXPECT_FALSE(dialog->view_output->IsEnabled());
  // The board forgets every task: the list empties and nothing is allowed.
  board.clear();
  dialog->refresh();
  EXPECT_EQ(dialog->list->GetCount(), 0u);
  EXPECT_FALSE(dialog->selected());
  EXPECT_FALSE(dialog->stop_task->IsEnabled());
}

}  // namespace
}  // namespace vellora::ui
