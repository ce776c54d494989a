// The window's commands on its conversation, without widgets: the background tasks (the
// board kept from the task events, their announcements, output, stop and Send to
// background), inserting files, undoing Claude's file changes back to one of the user's
// messages (rewind points kept per prompt, dry run, preview, re-check, real run), copying
// code from a reply, the new-conversation question, and the resumed-history load.
// The window supplies its dialogs (ConversationDialogs); everything runs on the GUI thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversation/rewind_points.h"
#include "conversation/task_board.h"
#include "engine/events.h"
#include "window_logic/dialogs/copy_code_dialog.h"
#include "window_logic/main_window/event_listener.h"
#include "window_logic/main_window/history_load.h"
#include "window_logic/main_window/main_frame.h"

namespace vellora {

// The dialogs the commands open, and the clipboard.
class ConversationDialogs {
 public:
  virtual ~ConversationDialogs() = default;
  // The Background tasks dialog over the window, modal, kept while it is open.
  virtual void open_tasks_dialog() = 0;
  virtual bool tasks_dialog_open() const = 0;
  virtual void refresh_tasks_dialog() = 0;
  // A task's output in a text dialog, over the tasks dialog when it is open.
  virtual void show_task_output(const std::string& title, const std::string& output) = 0;
  // An error message box titled "Background tasks" over the open tasks dialog.
  virtual void show_task_error(const std::string& sentence) = 0;
  // The Insert a file dialog: whether it is open; an answer for it.
  virtual bool attach_dialog_open() const = 0;
  virtual void show_file_suggestions(const std::string& query, const std::vector<std::string>& paths,
                                     const std::string& error) = 0;
  // The rewind dialog over the points (newest first): the point chosen, or nothing.
  virtual std::optional<std::pair<std::string, std::string>> choose_rewind_point(
      const std::vector<std::pair<std::string, std::string>>& points) = 0;
  // The preview of a rewind: true when the user chose to undo the changes.
  virtual bool confirm_rewind(const std::string& preview) = 0;
  // The copy-code picker: the text chosen, or nothing.
  virtual std::optional<std::string> choose_code(const std::vector<copy_code::CodeItem>& items, bool here) = 0;
  // Puts a text on the clipboard; false when the clipboard could not be opened.
  virtual bool copy_to_clipboard(const std::string& text) = 0;
};

// How Remote Control stands as a new conversation is asked for.
enum class RemoteStanding {
  off,
  automatic,  // on by itself in this window (the Project Launcher, windows it opened)
  on,         // switched on by the user
};

// The text of the "New conversation" question.
std::string new_conversation_question(bool busy, RemoteStanding remote);

// The sentence that confirms a copy: the line count of a block of several lines, else the
// text itself up to 80 characters, else its length in characters.
std::string copied_sentence(const std::string& text, bool is_block);

inline constexpr const char* NO_ENGINE = "Claude is not running.";

class ConversationCommands : public EventListener {
 public:
  // `frame` is read for the engine, the folder and whether news is spoken.
  ConversationCommands(const FrameFacts& frame, FrameSurface& surface, ConversationDialogs& dialogs, LoadView& view);

  // The conversation's background tasks and rewind points.
  task_board::TaskBoard tasks;
  rewind_points::Checkpoints checkpoints;
  // The resumed-history load.
  HistoryLoad history;

  // Forgets the tasks and rewind points (the engine is being replaced).
  void clear();

  // Engine events: the tasks and their answers, rewinds, file suggestions, the user's
  // prompts and the end of each turn.
  void on_event(const engine::Event& event) override;
  void on_task(const engine::ev::Task& e);
  void on_task_action(const engine::ev::TaskAction& e);
  void on_rewind_answer(const engine::ev::Rewind& e);
  void on_file_suggestions(const engine::ev::FileSuggestions& e);
  void on_prompt(const engine::ev::Prompt& e);
  // A turn has ended: foreground tasks that missed their ending are forgotten.
  void end_turn();

  // Background tasks.
  void show_tasks();
  void read_task_output(const std::string& task_id);
  void stop_task(const std::string& task_id);
  void send_to_background();

  // Insert a file: the dialog's search for `query`.
  void suggest_files(const std::string& query);

  // Undoing file changes: why a rewind cannot run now, or nothing.
  std::optional<std::string> rewind_refusal() const;
  // Says why it cannot run, or lets the user pick a point and asks for its dry run.
  void choose_rewind();

  // Copy code: the items of the message at the caret (`here`) or of the latest reply.
  void on_code_list(const std::vector<copy_code::CodeItem>& items, bool here);
  // Copies one text and confirms it aloud; the one path of the picker and the view's keys.
  void copy_code_to_clipboard(const std::string& text, bool is_block);

 private:
  const FrameFacts& frame_;
  FrameSurface& surface_;
  ConversationDialogs& dialogs_;
};

}  // namespace vellora
