// The window's conversations (new, continue, resume, restart and the resumed-history load)
// and its commands on them (background tasks, insert a file, undo file changes, copy code):
// the widget side of ConversationCommands.
#include "ui/main_window/main_frame.h"

#include <wx/msgdlg.h>

#include "conversation/file_mentions.h"
#include "conversation/saved_sessions.h"
#include "engine/engine.h"
#include "platform/folder_path.h"
#include "ui/dialogs/attach_dialog.h"
#include "ui/dialogs/copy_code_dialog.h"
#include "ui/dialogs/rewind_dialog.h"
#include "ui/dialogs/session_dialog.h"
#include "ui/dialogs/tasks_dialog.h"
#include "ui/dialogs/text_dialog.h"
#include "ui/lasting_copy.h"
#include "ui/main_window/native_transcript.h"
#include "ui/wx_text.h"
#include "window_logic/main_window/remote_control.h"

namespace vellora::ui {

// Conversations

void MainFrame::on_new_conversation() {
  const RemoteStanding remote = !remote_->active()     ? RemoteStanding::off
                                : remote_->automatic() ? RemoteStanding::automatic
                                                       : RemoteStanding::on;
  if (conversation_in_progress() || remote != RemoteStanding::off) {
    const bool busy = engine_.busy();
    wxMessageDialog ask(this, wx(new_conversation_question(busy, remote)), "New conversation",
                        wxCENTRE | wxYES_NO | wxICON_QUESTION);
    ask.SetYesNoLabels("&Start new", "&Cancel");
    if (ask.ShowModal() != wxID_YES) {
      focus_message_box();
      return;
    }
  }
  new_conversation();
}

void MainFrame::new_conversation() {
  logic_.discard_queued();
  if (!engine_) {
    // Nothing to start: Claude Code is not there, or the window was cleared of its engine.
    conversation_->history.cancel();
    transcript_->clear();
    // While Claude Code is still being looked for, the welcome comes when the look ends,
    // as it does at start.
    if (claude_looked_for_) show_welcome();
    focus_message_box();
    if (claude_missing_) {
      set_status("Claude Code is not installed");
      say("Claude Code is not installed.");
    }
    return;
  }
  restart_engine(std::nullopt, std::nullopt, false);
}

void MainFrame::on_continue_last() {
  resume_trace::begin("continue last conversation");
  const auto sessions = list_sessions("Continue last conversation");
  resume_trace::mark(std::to_string(sessions.size()) + " sessions listed");
  if (!sessions.empty()) restart_engine(std::nullopt, sessions.front().session_id, false);
}

void MainFrame::on_resume_pick() {
  resume_trace::begin("resume a conversation");
  const auto sessions = list_sessions("Resume a conversation");
  resume_trace::mark(std::to_string(sessions.size()) + " sessions listed");
  if (sessions.empty()) return;
  const auto chosen = choose_session(this, sessions);
  if (chosen) {
    resume_trace::begin("resume a conversation, chosen");
    restart_engine(std::nullopt, chosen->session_id, false);
  }
  focus_message_box();
}

std::vector<sdk::SessionInfo> MainFrame::list_sessions(const std::string& title) {
  sdk::SessionListing listing = list_recent_sessions(cwd_, SESSION_LIST_LIMIT);
  if (!listing.error.empty()) {
    wxMessageDialog box(this, wx("Could not list previous conversations: " + listing.error), wx(title),
                        wxCENTRE | wxOK | wxICON_ERROR);
    box.ShowModal();
    return {};
  }
  if (listing.sessions.empty()) {
    wxMessageDialog box(this, "There are no previous conversations in this folder yet.", wx(title),
                        wxCENTRE | wxOK | wxICON_INFORMATION);
    box.ShowModal();
  }
  return std::move(listing.sessions);
}

void MainFrame::restart_engine(const std::optional<std::string>& cwd, const std::optional<std::string>& resume,
                               bool skip_user_config) {
  if (engine_paused()) {
    notify("Claude is being updated. Try again when the update has finished.");
    return;
  }
  const bool moving = cwd && platform::normal_folder_path(*cwd) != platform::normal_folder_path(cwd_);
  if (moving && !claim_folder(*cwd)) return;
  set_status(resume ? "Resuming..." : moving ? "Restarting in new folder..." : "Starting a new conversation...");
  if (engine_) {
    end_engine_for_replacement();  // before the welcome, which tells whether hosting ended
    resume_trace::mark("old engine shut down");
  }
  if (moving) {
    cwd_ = *cwd;
    logic_.cwd = cwd_;
    remote_->set_folder(cwd_);
  }
  refresh_title();

  // A load begun for the conversation being replaced never draws into the new one.
  conversation_->history.cancel();
  transcript_->clear();
  resume_trace::mark("conversation cleared");
  conversation_->clear();
  logic_.restart_conversation(resume);
  // The welcome would carry it; a resumed conversation has none, so it is written here and
  // spoken first as the load starts.
  std::optional<std::string> ended;
  if (resume) {
    ended = remote_->take_ended_notice();
    if (ended) append(REMOTE_SPEAKER, *ended);
    append(std::string(chat::label_of(chat::Who::system)), "Loading your previous conversation, please wait...");
  } else {
    show_welcome();
  }
  if (skip_user_config) {
    append(std::string(chat::label_of(chat::Who::system)),
           "Starting Claude without your own configuration. Your CLAUDE.md instructions, MCP servers and custom "
           "commands are skipped for this session. Start a new conversation to go back to your normal setup.");
  }

  build_engine(resume, skip_user_config);
  resume_trace::mark("new engine started");
  models_->sync();
  resume_trace::mark("models synced");
  if (resume) conversation_->history.start(*resume, cwd_, ended.value_or(""));
  focus_message_box();
  resume_trace::mark("focus in the message box");
}

// The resumed-history load

void MainFrame::start_load_timer() {
  if (!load_timer_.IsRunning()) load_timer_.Start(LOAD_POLL_MS);
}

void MainFrame::stop_load_timer() { load_timer_.Stop(); }

void MainFrame::read_history(const std::string& session_id, const std::string& folder, unsigned generation) {
  then_on_window<History>(
      alive_.weak(), "history-load",
      [session_id, folder] {
        History history = load_history(session_id, folder);
        resume_trace::mark(std::to_string(history.lines.size()) + " messages read off disk");
        return history;
      },
      [this, generation](History&& history) { conversation_->history.read(generation, std::move(history)); },
      [this, generation](const std::string& why) {
        resume_trace::mark("0 messages read off disk");
        conversation_->history.read(generation, History{{}, {}, why});
      });
}

void MainFrame::draw_history(const std::vector<SpeakerLine>& lines, const std::string& done_text,
                             std::function<void()> then) {
  transcript_->append_many(lines, done_text, std::move(then));
}

// Background tasks

void MainFrame::on_tasks() {
  CallAfter([this] { conversation_->show_tasks(); });
}

void MainFrame::on_send_to_background() { conversation_->send_to_background(); }

void MainFrame::open_tasks_dialog() {
  TasksDialog dialog(
      this, conversation_->tasks, [this](const std::string& id) { conversation_->read_task_output(id); },
      [this](const std::string& id) { conversation_->stop_task(id); });
  tasks_dialog_ = &dialog;
  dialog.ShowModal();
  tasks_dialog_ = nullptr;
  focus_message_box();
}

void MainFrame::refresh_tasks_dialog() {
  if (tasks_dialog_) tasks_dialog_->refresh();
}

void MainFrame::show_task_output(const std::string& title, const std::string& output) {
  wxWindow* parent = tasks_dialog_ ? static_cast<wxWindow*>(tasks_dialog_) : this;
  TextDialog dialog(parent, title, title, "&Output:", output, "Output", wxSize(700, 500), close_only(), false);
  dialog.ShowModal();
}

void MainFrame::show_task_error(const std::string& sentence) {
  wxWindow* parent = tasks_dialog_ ? static_cast<wxWindow*>(tasks_dialog_) : this;
  wxMessageDialog box(parent, wx(sentence), "Background tasks", wxCENTRE | wxOK | wxICON_ERROR);
  box.ShowModal();
}

// Inserting files

void MainFrame::on_attach() {
  CallAfter([this] { choose_attachments(); });
}

void MainFrame::choose_attachments() {
  std::vector<std::string> chosen;
  {
    AttachDialog dialog(this, cwd_, [this](const std::string& query) { conversation_->suggest_files(query); });
    attach_dialog_ = &dialog;
    const int answer = dialog.ShowModal();
    attach_dialog_ = nullptr;
    if (answer != wxID_OK) {
      focus_message_box();
      return;
    }
    chosen = dialog.chosen;
  }
  transcript_->set_draft(file_mentions::appended(transcript_->draft(), chosen, cwd_));
  focus_message_box();
  say(file_mentions::spoken(chosen));
}

void MainFrame::show_file_suggestions(const std::string& query, const std::vector<std::string>& paths,
                                      const std::string& error) {
  if (attach_dialog_) attach_dialog_->show(query, paths, error);
}

// Undoing file changes

void MainFrame::on_rewind() {
  CallAfter([this] { conversation_->choose_rewind(); });
}

std::optional<std::pair<std::string, std::string>> MainFrame::choose_rewind_point(
    const std::vector<std::pair<std::string, std::string>>& points) {
  auto chosen = ui::choose_rewind_point(this, points);
  focus_message_box();
  return chosen;
}

bool MainFrame::confirm_rewind(const std::string& preview) {
  TextDialog dialog(this, "Undo Claude's file changes", "Check what will change before you choose.",
                    "&Details:", preview, "Details", wxSize(640, 460),
                    {{wxID_CANCEL, "&Cancel"}, {wxID_OK, "&Undo the changes"}});
  const bool undo = dialog.ShowModal() == wxID_OK;
  focus_message_box();
  return undo;
}

// Copying code

void MainFrame::on_copy_code() { transcript_->request_code_list(); }

std::optional<std::string> MainFrame::choose_code(const std::vector<copy_code::CodeItem>& items, bool here) {
  auto text = ui::choose_code(this, items, here);
  focus_message_box();
  return text;
}

bool MainFrame::copy_to_clipboard(const std::string& text) { return ui::copy_to_clipboard(text); }

}  // namespace vellora::ui
