#include "window_logic/main_window/conversation_commands.h"

#include <algorithm>

#include "text/json_fields.h"
#include "text/text_trim.h"
#include "text/text_units.h"

namespace vellora {
namespace {

using Json = nlohmann::json;

// The longest copied text that is said back in full.
constexpr std::size_t COPIED_SAID_CHARS = 80;

}  // namespace

std::string new_conversation_question(bool busy, RemoteStanding remote) {
  std::string text = busy ? "Claude is still working. Stop and start a new conversation?" : "Start a new conversation?";
  if (remote == RemoteStanding::automatic) {
    text += "\n\nRemote Control restarts with the new conversation. The phone has to switch to it in the Code list.";
  } else if (remote == RemoteStanding::on) {
    text +=
        "\n\nRemote Control will be switched off. Turn it on again from the Sessions menu to reach the new "
        "conversation from your phone.";
  }
  return text + "\n\nThis one stays saved and can be resumed from the Sessions menu.";
}

std::string copied_sentence(const std::string& text, bool is_block) {
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (is_block && lines > 1) return "Copied " + std::to_string(lines) + " lines of code.";
  const std::string trimmed = trim_white_space(text);
  const std::size_t length = chat::code_points(trimmed);
  if (length <= COPIED_SAID_CHARS) return "Copied: " + trimmed;
  return "Copied " + std::to_string(length) + " characters.";
}

ConversationCommands::ConversationCommands(const FrameFacts& frame, FrameSurface& surface, ConversationDialogs& dialogs,
                                           LoadView& view)
    : history(surface, view, checkpoints), frame_(frame), surface_(surface), dialogs_(dialogs) {}

void ConversationCommands::on_event(const engine::Event& event) {
  namespace ev = engine::ev;
  std::visit(engine::overloaded{
                 [&](const ev::Task& e) { on_task(e); },
                 [&](const ev::TaskAction& e) { on_task_action(e); },
                 [&](const ev::Rewind& e) { on_rewind_answer(e); },
                 [&](const ev::FileSuggestions& e) { on_file_suggestions(e); },
                 [&](const ev::Prompt& e) { on_prompt(e); },
                 [&](const ev::Busy& e) {
                   if (!e.on) end_turn();
                 },
                 [](const auto&) {},
             },
             event);
}

void ConversationCommands::clear() {
  tasks.clear();
  checkpoints.clear();
}

// Background tasks

void ConversationCommands::on_task(const engine::ev::Task& e) {
  const auto change = tasks.apply(e);
  if (dialogs_.tasks_dialog_open()) dialogs_.refresh_tasks_dialog();
  if (!change) return;
  const std::string sentence = task_board::announcement(*change);
  surface_.append(chat::Who::system, sentence);
  if (change->kind == task_board::Change::Kind::ended)
    surface_.play(change->task.state == "failed" ? "error" : "task_done");
  if (change->moved) {
    surface_.say(sentence);
  } else if (frame_.speaks_responses()) {
    surface_.announce_reply(sentence);
  }
}

void ConversationCommands::end_turn() { tasks.end_turn(); }

void ConversationCommands::show_tasks() {
  if (dialogs_.tasks_dialog_open()) return;
  if (tasks.background().empty()) {
    std::string sentence = "No background tasks in this conversation.";
    if (tasks.foreground_running())
      sentence += " Claude is running a command now: Control Shift B sends it to the background.";
    surface_.say(sentence);
    return;
  }
  dialogs_.open_tasks_dialog();
}

void ConversationCommands::read_task_output(const std::string& task_id) {
  if (engine::Controls* engine = frame_.engine()) engine->task_output(task_id);
}

void ConversationCommands::stop_task(const std::string& task_id) {
  if (engine::Controls* engine = frame_.engine()) engine->stop_task(task_id);
}

void ConversationCommands::send_to_background() {
  engine::Controls* engine = frame_.engine();
  if (!engine || !tasks.foreground_running()) {
    surface_.say("Claude is not running a command right now.");
    return;
  }
  engine->background_foreground_tasks();
}

void ConversationCommands::on_task_action(const engine::ev::TaskAction& e) {
  std::string name = "the task";
  if (e.task_id) {
    if (auto task = tasks.get(*e.task_id)) name = task->description;
  }
  if (!e.error) {
    if (e.action == "output") dialogs_.show_task_output("Output of " + name, task_board::plain_output(e.answer));
    return;  // the task messages that follow tell how a stop or a move went
  }
  std::string sentence = *e.error;
  if (e.action == "output") {
    sentence = "Could not read the output of " + name + ". " + *e.error;
  } else if (e.action == "stop") {
    sentence = "Could not stop " + name + ". " + *e.error;
  } else if (e.action == "background") {
    sentence = "Could not send it to the background. " + *e.error;
  }
  surface_.play("error");
  if (dialogs_.tasks_dialog_open()) {
    dialogs_.show_task_error(sentence);
  } else {
    surface_.notify(sentence);
  }
}

// Inserting files

void ConversationCommands::suggest_files(const std::string& query) {
  if (engine::Controls* engine = frame_.engine()) {
    engine->suggest_files(query);
  } else if (dialogs_.attach_dialog_open()) {
    dialogs_.show_file_suggestions(query, {}, NO_ENGINE);
  }
}

void ConversationCommands::on_file_suggestions(const engine::ev::FileSuggestions& e) {
  if (dialogs_.attach_dialog_open()) dialogs_.show_file_suggestions(e.query, e.paths, e.error.value_or(""));
}

// Undoing file changes

void ConversationCommands::on_prompt(const engine::ev::Prompt& e) { checkpoints.add(e.uuid, e.text); }

std::optional<std::string> ConversationCommands::rewind_refusal() const {
  const engine::Controls* engine = frame_.engine();
  if (!engine) return std::string(NO_ENGINE);
  if (engine->is_busy()) return std::string("Claude is working. Stop it or let it finish, then undo its changes.");
  return std::nullopt;
}

void ConversationCommands::choose_rewind() {
  auto refusal = rewind_refusal();
  if (!refusal && checkpoints.size() == 0) refusal = "There are no messages in this conversation to go back to.";
  if (refusal) {
    surface_.say(*refusal);
    return;
  }
  const auto chosen = dialogs_.choose_rewind_point(checkpoints.newest_first());
  // An update may have taken the engine away while the dialog was open.
  engine::Controls* engine = frame_.engine();
  if (!chosen || !engine) return;
  surface_.set_status("Checking what would change");
  engine->rewind_files(chosen->first, true);
}

void ConversationCommands::on_rewind_answer(const engine::ev::Rewind& e) {
  const std::string prompt = checkpoints.text_of(e.uuid);
  std::optional<std::string> error = e.error;
  if (!error && !flag_field(e.answer, "canRewind")) {
    const std::string own = text_field(e.answer, "error");
    error = own.empty() ? "Claude Code cannot undo them from there." : own;
  }
  surface_.set_status(state_word(frame_.engine()));
  if (error) {
    surface_.play("error");
    surface_.notify("Could not undo Claude's file changes. " + *error);
    return;
  }
  if (!e.dry_run) {
    surface_.notify(rewind_points::done(prompt, e.answer));
    return;
  }
  const auto preview = rewind_points::preview(e.answer, prompt, frame_.folder());
  if (!preview) {
    surface_.say("No files have changed since that message.");
    return;
  }
  if (!dialogs_.confirm_rewind(*preview)) return;
  // A turn may have started while the preview was open.
  if (auto refusal = rewind_refusal()) {
    surface_.say(*refusal);
    return;
  }
  surface_.set_status("Undoing file changes");
  frame_.engine()->rewind_files(e.uuid, false);
}

// Copying code

void ConversationCommands::on_code_list(const std::vector<copy_code::CodeItem>& items, bool here) {
  if (items.empty()) {
    surface_.say(here ? "No code or commands in this message." : "No code or commands in Claude's recent replies.");
    return;
  }
  if (items.size() == 1) {
    copy_code_to_clipboard(items.front().text, items.front().block);
    return;
  }
  if (auto text = dialogs_.choose_code(items, here)) copy_code_to_clipboard(*text, true);
}

void ConversationCommands::copy_code_to_clipboard(const std::string& text, bool is_block) {
  if (text.empty()) return;
  if (!dialogs_.copy_to_clipboard(text)) {
    surface_.say("Could not open the clipboard. Try again.");
    return;
  }
  surface_.say(copied_sentence(text, is_block));
}

}  // namespace vellora
