// MainFrame: the top-level window of one conversation with Claude Code. It holds the
// conversation view, the menus of its mode, model and effort, and a five-field status bar,
// owns the window's engine, and lends the window's behaviour (FrameLogic) its widgets.
// Touched only on the GUI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "drive/driver.h"
#include "processes/locks.h"
#include "ui/gui_post.h"
#include "ui/main_window/frame_services.h"
#include "ui/main_window/model_menus.h"
#include "ui/main_window/window_engine.h"
#include "window_logic/background/voice_turns.h"
#include "window_logic/dialogs/app_settings_apply.h"
#include "window_logic/main_window/approval_routing.h"
#include "window_logic/main_window/conversation_commands.h"
#include "window_logic/main_window/drive_listener.h"
#include "window_logic/main_window/main_frame.h"
#include "window_logic/main_window/menu_bar.h"
#include "window_logic/main_window/status_bar.h"
#include "window_logic/updates/app_updates.h"
#include "window_logic/updates/claude_updates.h"

namespace vellora {
class BackgroundOwner;
class FocusLog;
class RemoteControl;
class RemoteSurface;
class StreamLog;
class VoiceTurns;
}  // namespace vellora

namespace vellora::ui {

class FrameCompanions;
struct FrameEngineRef;
class NativeTranscript;
class WindowProjectsMenu;
class WindowPeer;
class TasksDialog;
class AttachDialog;

struct MainFrameOptions {
  std::string cwd;
  std::string role = ROLE_PROJECT;
  bool remote_control = false;
  std::optional<std::string> resume;
  // The Claude Code program to run; nothing means the one the locator finds.
  std::optional<std::string> cli_path;
  // The probes of Claude Code's install and updates; nothing means the real ones.
  std::function<std::unique_ptr<ClaudeCodeProbes>()> make_probes;
  // The tools a Claude Code update runs on; nothing means the machine's own.
  std::function<std::shared_ptr<UpdateTools>()> make_update_tools;
  // The program's own update tools; nothing means the machine's own.
  std::function<std::shared_ptr<AppUpdateTools>()> make_app_update_tools;
  // The background process hosting a Project Launcher or Assistant window; null otherwise.
  BackgroundOwner* owner = nullptr;
  // The Assistant's voice: the speaker it answers spoken words through (nothing while the
  // Voice Assistant is off; `voice()->set_speaker` changes it later), and the keys and
  // timings of its spoken approvals (nothing in a part: the real one).
  std::shared_ptr<VoiceTurnsSpeaker> speaker;
  VoiceApprovalParts voice_parts;
};

class MainFrame : public wxFrame,
                  private FrameSurface,
                  private ConversationDialogs,
                  private LoadView,
                  private SettingsWindow,
                  private FrameServices {
 public:
  explicit MainFrame(MainFrameOptions options);
  ~MainFrame() override;

  // Builds this window's engine and starts it (it connects in the background).
  void build_engine(const std::optional<std::string>& resume, bool skip_user_config) override;
  // Closes the window for real.
  void close_for_good();
  // The menu's Exit: the Assistant only hides, any other window closes for good.
  void exit_app();
  // Puts the window on screen, restored and in front, and focuses the message box.
  void show_from_tray();
  // Sends the Project Launcher's opening request exactly as if typed.
  void send_launcher_opening();
  // Words the Assistant heard; with `after_turn` they wait for the turn being interrupted.
  void send_spoken(const std::string& text, bool after_turn) { logic_.send_spoken(text, after_turn); }
  // Words heard while window `hwnd` was in front: true when it is this window and it took
  // them (a stop phrase stops: in the Assistant its spoken turn). Any thread.
  bool take_spoken(std::int64_t hwnd, const std::string& text);
  // The Assistant's voice turns, which take what the user says to it (`heard`, `listening`,
  // `nothing`) and its speaker; null in the other roles.
  VoiceTurns* voice();
  // Shows or hides the window; whether it is shown is also kept for the engine's loop.
  bool Show(bool show = true) override;
  // Runs one command of the menu bar or the toggle keys.
  void run_command(Command command);
  // The Claude Code program found at start, or nothing.
  const std::optional<std::string>& located_cli() const override { return located_cli_; }
  // Takes the Claude Code that an install just put in place (the locator has found it).
  void use_installed_claude() override;
  // First-run setup and the Claude Code keeper.
  FrameCompanions& companions() { return *companions_; }

  NativeTranscript& transcript() override { return *transcript_; }
  FrameLogic& logic() override { return logic_; }
  engine::Engine* engine() const { return engine_.get(); }
  const std::string& cwd() const override { return cwd_; }
  // The conversation the window was opened to resume, if any.
  const std::optional<std::string>& resumed_at_launch() const override { return options_.resume; }
  const std::string& role() const override { return role_; }
  // The window's token: work posted with it runs only while the window exists.
  std::weak_ptr<bool> alive() const override { return alive_.weak(); }
  RemoteControl& remote() { return *remote_; }
  // The window's Self Drive driver; nothing in the Project Launcher.
  selfdrive::Driver* drive() const { return driver_.get(); }
  // A Claude Code update: Remote Control told that the engine is paused, and the engine
  // shut down until the update's end builds another on the same conversation.
  void stop_engine_for_update() override;
  // Claude Code is stopped for an update (the window's keeper says so).
  bool engine_paused() const override;
  // The window's conversation starts again in `folder` (the projects folder's hub rule).
  void move_to_folder(const std::string& folder);
  int instance_number() const { return slot_.number(); }
  // The window's message-stream log, handed to each engine it builds.
  StreamLog& stream_log() { return *stream_log_; }
  // The window's focus log.
  FocusLog& focus_log() { return *focus_log_; }
  // The state field of the status bar, as shown.
  std::string state_field() const;
  // The text one field of the status bar shows (0 state, 1 elapsed, 2 mode, 3 usage, 4 model).
  std::string status_field(int field) const;
  // Applies one engine event on the GUI thread.
  void apply_event(const engine::Event& event);
  // The window's permission mode, model and effort.
  ModelMenus& models() { return *models_; }

  // Writes a line under a speaker label ("System" when none is given) and speaks it.
  void notify(const std::string& text, const std::string& speaker = "System") override;
  // `notify` with the title as the label.
  void alert(const std::string& text, const std::string& title) override;
  // The projects folder links' problems, from any thread: told as one notice.
  void links_problems(const std::vector<std::string>& problems) override;
  // Writes the welcome and holds it; speaks the held welcome once (focusing the message
  // box first when asked).
  void show_welcome() override;
  void speak_held_welcome(bool focus) override;

  // The state field: a state or a step in progress, never a confirmation.
  void set_status(const std::string& text) override;
  // The state field back to "Working" or "Ready" once a step is over.
  void show_state() override;
  // The elapsed field for a wait of `seconds`, written when a new 30-second period begins.
  void show_elapsed(std::optional<long> seconds) override;
  // Rewrites the mode, usage and model fields.
  void refresh_status_fields() override;
  // Rebuilds the window title.
  void refresh_title() override;

  // App settings: the dialog opened, what it returns applied; the switches and the theme.
  void on_app_settings();
  AppSettingsApply& settings() { return *settings_; }
  // Changes the three background switches and reports the change; false when none changed.
  bool set_background(bool launcher_on, bool assistant_on, std::optional<bool> voice_input = std::nullopt);
  // The colour theme the window is painted in now, "light" or "dark".
  const std::string& theme() const { return theme_; }
  // Repaints the window in a resolved theme: the body, the view, the caption, menus and
  // status bar.
  void paint_theme(const std::string& theme);

  // Conversations and the commands on them (main_frame_conversation.cpp).
  // The conversation's tasks, rewind points and history load.
  ConversationCommands& conversation() { return *conversation_; }
  // Whether a restart would lose anything.
  bool conversation_in_progress() const override { return logic_.conversation_in_progress(); }
  // Replaces the engine: in another folder when `cwd` names one, on a saved conversation
  // when `resume` names one, without the user's own configuration when `skip_user_config`.
  void restart_engine(const std::optional<std::string>& cwd, const std::optional<std::string>& resume,
                      bool skip_user_config) override;
  // A fresh conversation in the same folder, without a question.
  void new_conversation() override;
  // The commands: New conversation (asks when something would be lost), Continue last
  // conversation, Resume a conversation, Background tasks, Send to background, Insert a
  // file, Undo Claude's file changes and Copy code.
  void on_new_conversation();
  void on_continue_last();
  void on_resume_pick();
  void on_tasks();
  void on_send_to_background();
  void on_attach();
  void on_rewind();
  void on_copy_code();
  // The open Background tasks and Insert a file dialogs, or null.
  TasksDialog* tasks_dialog() const { return tasks_dialog_; }
  AttachDialog* attach_dialog() const { return attach_dialog_; }

 private:
  // The steps of building the window, in order.
  void open_logs();
  void build_parts();
  void bind_timers();
  void build_body(const std::string& theme);
  void build_helpers();
  void join_peers();
  void look_for_claude();

  // FrameServices: what the window's parts are given of it.
  FrameServices& services() { return *this; }
  wxFrame& window() override { return *this; }
  void when_loaded(std::function<void()> done) override { conversation_->history.when_loaded(std::move(done)); }
  WindowEngine& window_engine() override { return engine_; }
  ClaudeUpdates& updates() override;
  bool change_background(bool launcher_on, bool assistant_on) override {
    return set_background(launcher_on, assistant_on);
  }

  // This folder's recent conversations, or none after telling the user why.
  std::vector<sdk::SessionInfo> list_sessions(const std::string& title);
  void choose_attachments();
  // ConversationDialogs
  void open_tasks_dialog() override;
  bool tasks_dialog_open() const override { return tasks_dialog_ != nullptr; }
  void refresh_tasks_dialog() override;
  void show_task_output(const std::string& title, const std::string& output) override;
  void show_task_error(const std::string& sentence) override;
  bool attach_dialog_open() const override { return attach_dialog_ != nullptr; }
  void show_file_suggestions(const std::string& query, const std::vector<std::string>& paths,
                             const std::string& error) override;
  std::optional<std::pair<std::string, std::string>> choose_rewind_point(
      const std::vector<std::pair<std::string, std::string>>& points) override;
  bool confirm_rewind(const std::string& preview) override;
  std::optional<std::string> choose_code(const std::vector<copy_code::CodeItem>& items, bool here) override;
  bool copy_to_clipboard(const std::string& text) override;
  // LoadView
  void start_load_timer() override;
  void stop_load_timer() override;
  void read_history(const std::string& session_id, const std::string& folder, unsigned generation) override;
  void draw_history(const std::vector<SpeakerLine>& lines, const std::string& done_text,
                    std::function<void()> then) override;

  std::unique_ptr<ConversationCommands> conversation_;
  TasksDialog* tasks_dialog_ = nullptr;
  AttachDialog* attach_dialog_ = nullptr;
  wxTimer load_timer_;

  // FrameSurface
  std::string append(const std::string& label, const std::string& text) override;
  void rewrite(const std::string& label, const std::string& before, const std::string& after) override;
  void say(const std::string& text) override;
  void announce_reply(const std::string& text) override;
  void play(const std::string& cue) override;
  void play_full(const std::string& cue) override;
  void play_heartbeat() override;
  void play_heartbeat_full() override;
  void notify_while_hidden(const std::string& title, const std::string& text) override;
  void set_busy(bool busy) override;
  void start_usage_fallback(std::function<void()> work, int ms) override;
  void start_activity_timer() override;
  void stop_activity_timer() override;
  void focus_response() override;
  void focus_message_box() override;
  void toggle_remote_control() override;
  void offer_config_free_restart() override;
  void drop_engine() override;
  void keep_draft(const std::string& text) override;
  bool restart_claude(const std::optional<std::string>& session) override;

  // SettingsWindow
  void show_responses_only(bool on) override;
  void show_thinking(bool on) override;
  void report_focus_to_log(bool on) override;
  void repaint_theme(const std::string& choice) override;
  std::function<void(std::function<void()>)> poster() override;

  // Where Claude Code is: the given path when it exists, else the machine's own. Slow.
  static std::optional<std::string> locate_claude(const std::optional<std::string>& given);
  void on_claude_located(const std::optional<std::string>& found);
  bool claim_folder(const std::string& folder);
  bool ask_in_dialog(ApprovalRequest& request);
  void build_menu_bar();
  void on_menu_open(wxMenuEvent& event);
  void on_activate(wxActivateEvent& event);
  // Tools: explain a background switch and offer to flip it.
  void on_voice_assistant();
  void on_project_launcher();
  // Runs `work` once the menu that chose it has closed.
  void after_menu(std::function<void()> work);
  void on_read_status();
  void on_account_info();
  // Shows a dialog modally over the window, destroys it and gives focus back to the
  // message box.
  template <typename Dialog, typename... Args>
  void show_modal(Args&&... args);
  void on_close(wxCloseEvent& event);
  void shut_engine_down();
  // Before an engine is replaced by another: Remote Control hears of it, then it goes.
  void end_engine_for_replacement();
  // The window's Self Drive driver, its listener, its Stop and its settings.
  void build_driver();

  MainFrameOptions options_;
  std::optional<std::string> located_cli_;  // found off the GUI thread at start
  bool claude_looked_for_ = false;          // the look at start has ended
  bool claude_missing_ = false;             // looked for, and not found
  std::string cwd_;
  std::string role_;
  AliveToken alive_;
  InstanceSlot slot_;
  std::optional<FolderLock> folder_lock_;
  FrameLogic logic_;
  std::unique_ptr<ModelMenus> models_;
  std::unique_ptr<AppSettingsApply> settings_;
  std::unique_ptr<WindowProjectsMenu> projects_;
  wxMenu* projects_menu_ = nullptr;
  wxMenuItem* remote_item_ = nullptr;
  wxPanel* body_ = nullptr;
  std::string theme_ = "light";
  bool activated_once_ = false;
  NativeTranscript* transcript_ = nullptr;
  std::unique_ptr<NativeTranscript> transcript_owner_;
  std::shared_ptr<ApprovalRouter> router_;
  std::shared_ptr<StreamLog> stream_log_;
  std::unique_ptr<FocusLog> focus_log_;
  // The Self Drive driver outlives the engine: its tool server reaches it while the engine
  // runs, and a tool call still at work as the window closes keeps it until the call ends.
  // Every window has one but the Project Launcher.
  std::shared_ptr<selfdrive::PauseWindow> pause_window_;
  std::shared_ptr<selfdrive::Driver> driver_;
  std::unique_ptr<DriveListener> drive_listener_;
  WindowEngine engine_;
  std::unique_ptr<FrameCompanions> companions_;
  wxTimer activity_timer_;
  ElapsedField elapsed_;
  wxTimer usage_fallback_timer_;
  std::function<void()> usage_fallback_;
  std::unique_ptr<RemoteSurface> remote_surface_;
  std::unique_ptr<RemoteControl> remote_;
  std::shared_ptr<WindowPeer> peer_;
  // The native handle, as the voice listener names the window in front.
  std::int64_t handle_ = 0;
  bool exiting_ = false;
  bool closed_ = false;
  // The Assistant's voice and the window it acts on (main_frame.cpp); the engine the
  // requests of the engine now running came from; whether the window is shown, read by the
  // engine's loop when it routes a request.
  struct AssistantVoice;
  std::shared_ptr<AssistantVoice> voice_;
  std::shared_ptr<FrameEngineRef> engine_ref_;
  std::shared_ptr<std::atomic<bool>> shown_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vellora::ui
