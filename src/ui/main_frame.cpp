#include "ui/main_frame.h"

#include "selfdrive/readings.h"

#include "ui/wx_text.h"

#include <set>
#include <thread>

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "claude_code/claude_installer.h"
#include "engine/engine.h"
#include "platform/files.h"
#include "projects/project_tools.h"
#include "store/settings.h"
#include "sounds/cues.h"
#include "store/focus_log.h"
#include "store/stream_log.h"
#include "ui/about_dialog.h"
#include "ui/account_info_dialog.h"
#include "ui/approval_dialog.h"
#include "ui/command_ids.h"
#include "claude_code/claude_locator.h"
#include "ui/dark_mode.h"
#include "ui/frame_companions.h"
#include "ui/native_transcript.h"
#include "ui/projects_menu.h"
#include "ui/remote_control.h"
#include "ui/window_peer.h"
#include "window_logic/projects_menu.h"
#include "window_logic/remote_control.h"
#include "ui/user_guide_dialog.h"
#include "ui/window_chrome.h"
#include "store/settings_table.h"

namespace vellora::ui {

namespace {}  // namespace

// The engine as the window's behaviour sees it.
class MainFrame::EngineAdapter : public EngineLink {
 public:
  explicit EngineAdapter(engine::Engine& engine) : engine_(engine) {}
  bool send(const std::string& text) override { return engine_.send(text); }
  bool is_busy() const override { return engine_.is_busy(); }
  void interrupt() override { engine_.interrupt(); }
  void request_context_usage(const nlohmann::json& token) override { engine_.request_context_usage(token); }
  void set_permission_mode(const std::string& mode) override { engine_.set_permission_mode(mode); }
  void set_model(const std::optional<std::string>& model) override { engine_.set_model(model); }
  void set_effort(const std::optional<std::string>& level) override { engine_.set_effort(level); }
  void suggest_files(const std::string& query) override { engine_.suggest_files(query); }
  void task_output(const std::string& task_id) override { engine_.task_output(task_id); }
  void stop_task(const std::string& task_id) override { engine_.stop_task(task_id); }
  void background_foreground_tasks() override { engine_.background_foreground_tasks(); }
  void rewind_files(const std::string& uuid, bool dry_run) override { engine_.rewind_files(uuid, dry_run); }

 private:
  engine::Engine& engine_;
};

MainFrame::MainFrame(MainFrameOptions options)
    : wxFrame(nullptr, wxID_ANY, wx(title_prefix())), load_timer_(this), options_(std::move(options)),
      cwd_(options_.cwd), role_(options_.role), logic_(*this), activity_timer_(this), usage_fallback_timer_(this) {
  // A project window takes the lowest free instance number; background windows take 0.
  slot_ = role_ == ROLE_PROJECT ? claim_instance_number() : InstanceSlot();
  restore_frame_size(this);
  stream_log_ = std::make_shared<StreamLog>();
  // The focus log describes each focus event as Self Drive's focus reading does.
  focus_log_ = std::make_unique<FocusLog>(std::nullopt, std::nullopt, []() -> std::optional<std::string> {
    std::optional<selfdrive::Focus> now = selfdrive::focus_in();
    if (!now) return std::nullopt;
    return now->describe(true);
  });
  logic_.role = role_;
  logic_.cwd = cwd_;
  // Voice input is not available in this program yet: no voice key is named.

  models_ = std::make_unique<ModelMenus>(
      this, model_menu_keys(role_), [this](const std::string& text) { say(text); }, [this] { refresh_status_fields(); },
      [this] { focus_message_box(); });
  logic_.set_models(&models_->logic());
  FrameSurface& surface = *this;
  ConversationDialogs& dialogs = *this;
  LoadView& load_view = *this;
  conversation_ = std::make_unique<ConversationCommands>(logic_, surface, dialogs, load_view);
  logic_.set_conversation(conversation_.get());

  logic_.speak_responses = app_settings::flag("speak_responses");
  logic_.responses_only = app_settings::flag("responses_only");
  logic_.show_thinking = app_settings::flag("show_thinking");
  show_path_in_title_ = app_settings::flag("show_path_in_title");
  const std::string theme = resolve_theme(app_settings::value("theme"));

  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { logic_.on_activity_tick(); }, activity_timer_.GetId());
  Bind(
      wxEVT_TIMER,
      [this](wxTimerEvent&) {
        auto work = std::move(usage_fallback_);
        usage_fallback_ = nullptr;
        if (work) work();
      },
      usage_fallback_timer_.GetId());
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { conversation_->history.tick(); }, load_timer_.GetId());
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);

  const GuiPoster poster = [weak = alive_.weak()](std::function<void()> work) {
    post_while_alive(weak, std::move(work));
  };
  remote_surface_ = remote_surface(*this);
  remote_ = std::make_unique<RemoteControl>(*remote_surface_, poster, role_ == ROLE_LAUNCHER || options_.remote_control,
                                            role_ == ROLE_LAUNCHER);
  logic_.set_remote(remote_.get());
  logic_.on_remote_control = [this](const engine::ev::RemoteControl& answer) { remote_->on_answer(answer); };
  logic_.on_bridge_state = [this](const std::string& state) { remote_->on_bridge_state(state); };
  projects_surface_ = projects_surface(*this);
  projects_logic_ = std::make_unique<ProjectsMenuLogic>(*projects_surface_, poster);
  projects_menu_ = std::make_unique<ProjectsMenu>(this, *projects_logic_);

  build_menu_bar();

  auto* body = new wxPanel(this);
  body->SetBackgroundColour(colour(panel_bg(theme)));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  transcript_owner_ = std::make_unique<NativeTranscript>(
      body, [this](const std::string& text) { logic_.on_send(text); }, [this] { logic_.on_stop(); }, theme,
      [this](const std::string& text, bool block) { conversation_->copy_code_to_clipboard(text, block); },
      [this](const std::vector<CodeEntry>& entries, bool here) {
        std::vector<copy_code::CodeItem> items;
        for (const auto& entry : entries) items.push_back({entry.text, entry.block});
        conversation_->on_code_list(items, here);
      });
  transcript_ = transcript_owner_.get();
  sizer->Add(transcript_->widget, 1, wxEXPAND);
  body->SetSizer(sizer);
  // The focus log watches this window; while it is on, the view reports to it too.
  focus_log_->attach(reinterpret_cast<std::uintptr_t>(GetHandle()));
  if (focus_log_->enabled()) {
    transcript_->set_focus_reporter([log = focus_log_.get()](const std::string& source, const nlohmann::json& fields) {
      log->event(source, fields);
    });
  }
  if (logic_.responses_only) transcript_->set_responses_only(true);
  if (logic_.show_thinking) transcript_->set_show_thinking(true);

  // No ellipsis: the native fields keep their whole text, which is what a screen reader
  // reads, however narrow the window leaves the state field.
  CreateStatusBar(5, wxSTB_SIZEGRIP | wxSTB_SHOW_TIPS | wxFULL_REPAINT_ON_RESIZE);
  const int widths[5] = {-1, FromDIP(170), FromDIP(190), FromDIP(330), FromDIP(200)};
  GetStatusBar()->SetStatusWidths(5, widths);
  apply(this);
  theme_frame(this);  // the menu bar, popup menus and status bar follow the theme
  apply_dark_titlebar(this, theme == "dark");
  refresh_status_fields();
  refresh_title();

  // Tool requests: our own tools pass, the rest are asked in the approval dialog.
  router_ = std::make_shared<ApprovalRouter>(
      [weak = alive_.weak()](std::function<void()> work) { post_while_alive(weak, std::move(work)); },
      [this](ApprovalRequest& request) { return ask_in_dialog(request); },
      [this](const std::string& text) { say(text); }, [] { return false; });

  companions_ = std::make_unique<FrameCompanions>(*this, options_.make_probes ? options_.make_probes() : nullptr);

  if (role_ == ROLE_PROJECT && !claim_folder(cwd_)) {
    CallAfter([this] { close_for_good(); });
    return;
  }

  // Every window answers its peers; a project window also takes spoken words and hosts
  // Remote Control for the Project Launcher.
  peer_ = std::make_shared<WindowPeer>(*this, alive_.weak(), reinterpret_cast<std::intptr_t>(GetHandle()));
  peer_->register_window(role_ == ROLE_PROJECT, remote_->peer_host());

  // The window shows at once; Claude Code is looked for on a worker (with only a wrapper
  // script on the machine that can take many seconds), and the session starts when it is
  // found. The result comes through the queue the engine's events take, after the window
  // is shown, so that the welcome is held before `ready` comes.
  set_status("Starting Claude...");
  post_while_alive(alive_.weak(), [this] { focus_message_box(); });
  then_on_window<std::optional<std::string>>(
      alive_.weak(), "claude-locate", [given = options_.cli_path] { return locate_claude(given); },
      [this](const std::optional<std::string>& found) { on_claude_located(found); });
}

std::optional<std::string> MainFrame::locate_claude(const std::optional<std::string>& given) {
  if (given) return platform::file_stamp(*given) ? given : std::nullopt;
  return engine::system_cli_path();
}

void MainFrame::on_claude_located(const std::optional<std::string>& found) {
  located_cli_ = found;
  if (!found) {
    claude_missing_ = true;
    set_status("Claude Code is not installed");
    // Offered once the window is up; nothing else runs at start without Claude Code.
    if (role_ == ROLE_PROJECT) post_while_alive(alive_.weak(), [this] { companions_->after_start(false); });
    return;
  }
  if (engine_) return;  // a session was started meanwhile
  if (options_.resume) {
    resume_trace::begin("resume after a Vellora update");
    restart_engine(std::nullopt, options_.resume, false);
    if (role_ == ROLE_PROJECT) post_while_alive(alive_.weak(), [this] { companions_->after_start(true); });
    return;
  }
  show_welcome();  // spoken when the engine reports ready
  build_engine(std::nullopt, false);
  set_status("Starting Claude...");
  // Setup when it is owed, else the daily check; the Project Launcher and the Assistant
  // never run setup.
  if (role_ == ROLE_PROJECT) post_while_alive(alive_.weak(), [this] { companions_->after_start(true); });
}

void MainFrame::use_installed_claude() {
  if (!options_.cli_path) located_cli_ = resolve_cli_exe();
}

MainFrame::~MainFrame() {
  if (peer_) peer_->withdraw();
  alive_.reset();
  companions_.reset();
  shut_engine_down();
  // The focus log goes before the view: the view stops reporting to it first.
  if (transcript_) transcript_->set_focus_reporter(nullptr);
}

void MainFrame::end_engine_for_replacement() {
  if (engine_ && remote_) remote_->on_engine_replaced();
  shut_engine_down();
}

void MainFrame::build_engine(const std::optional<std::string>& resume, bool skip_user_config) {
  end_engine_for_replacement();
  const unsigned generation = ++engine_generation_;
  engine::EngineSettings settings;
  settings.cwd = cwd_;
  settings.resume = resume;
  const ModelMenuLogic& choice = models_->logic();
  settings.model = choice.model();
  settings.effort = choice.effort();
  settings.permission_mode = models_->logic().opening_mode();
  settings.skip_user_config = skip_user_config;
  settings.cli_path = options_.cli_path ? options_.cli_path : located_cli_;
  settings.stream_text = role_ == ROLE_ASSISTANT;
  settings.stream_log = engine::stream_log_sink(stream_log_);
  // The program's own tool server, in every role; its tools pass without asking, by their
  // exact names only.
  auto own_server = build_server([] { return false; });
  settings.mcp_servers.push_back(own_server);
  std::set<std::string> own_tools;
  for (const auto& server : settings.mcp_servers) {
    for (const auto& tool : server->tools()) own_tools.insert("mcp__" + server->name() + "__" + tool.name);
  }
  router_->set_own_tools(std::move(own_tools));

  // Events are posted to the GUI thread and applied only while this window lives and the
  // engine that raised them is still its engine.
  auto on_event = [this, weak = alive_.weak(), generation](engine::Event event) {
    post_while_alive(weak, [this, generation, event = std::move(event)] {
      if (generation != engine_generation_ || !engine_) return;
      apply_event(event);
    });
  };
  auto router = router_;
  auto on_permission = [router](std::string tool, nlohmann::json input, nlohmann::json ctx) {
    return router->handle(std::move(tool), std::move(input), std::move(ctx));
  };
  engine_ = std::make_unique<engine::Engine>(on_event, on_permission, std::move(settings));
  engine_link_ = std::make_unique<EngineAdapter>(*engine_);
  logic_.set_engine(engine_link_.get());
  models_->logic().set_engine(engine_link_.get());
  engine_->start();
}

void MainFrame::shut_engine_down() {
  logic_.set_engine(nullptr);
  if (models_) models_->logic().set_engine(nullptr);
  engine_link_.reset();
  if (engine_) {
    engine_->shutdown();
    engine_.reset();
  }
}

void MainFrame::apply_event(const engine::Event& event) {
  if (std::holds_alternative<engine::ev::Ready>(event)) companions_->onboarding().engine_ready = true;
  logic_.apply_event(event);
}

std::string MainFrame::state_field() const { return status_field(0); }

std::string MainFrame::status_field(int field) const {
  wxStatusBar* bar = GetStatusBar();
  if (!bar || field < 0 || field >= bar->GetFieldsCount()) return {};
  return bar->GetStatusText(field).ToStdString(wxConvUTF8);
}

void MainFrame::build_menu_bar() {
  // Only the Claude menu's account and usage commands and its mode, model and effort
  // submenus, with the Help menu's guide, support page and About, are built here so far.
  auto* claude = new wxMenu;
  claude->Append(ID_ACCOUNT_INFO, "&Account info...", "Show the signed-in Claude account, plan and organisation");
  claude->Append(ID_READ_STATUS, "Rea&d the status bar\tCtrl+Shift+U",
                 "Say everything in the status bar: whether Claude is ready or working, how long, the permission "
                 "mode, your usage and the model");
  claude->Append(ID_VIEW_USAGE, "&Usage\tCtrl+U",
                 "Say how full this conversation's context is and how much of your five hour and weekly limits is "
                 "used");
  claude->Append(ID_OPEN_USAGE_PAGE, "Open usage page in &browser",
                 "Open your Claude account usage page in the browser");
  claude->AppendSeparator();
  models_->build(claude, ID_CYCLE_MODE, ID_TOGGLE_BYPASS);
  claude->AppendSeparator();
  claude->Append(ID_LOGIN_ACCOUNT, "&Log in or change account...",
                 "Sign in to Claude in your browser, or switch to another account");
  claude->Append(ID_CHECK_CLAUDE_UPDATES, CHECK_ITEM_MENU,
                 "Look for a newer Claude Code and install it, or install Claude Code when it is missing");
  claude->Append(ID_CLAUDE_INSTALL_REPORT, INSTALL_REPORT_ITEM_MENU,
                 "Write into the conversation where Claude Code is, its version and how it is kept up to date");

  auto* help = new wxMenu;
  help->Append(ID_USER_GUIDE, "&User guide\tF1", "How to use Vellora: onboarding and every menu explained");
  help->AppendSeparator();
  help->Append(ID_SUPPORT, "&Support this app", "Open the page about supporting Vellora's development in your browser");
  help->Append(wxID_ABOUT, "&About", "What Vellora is, what it is for, and the version you have");

  auto* bar = new wxMenuBar;
  projects_menu_->build(bar);  // every menu bar begins with the Projects menu
  bar->Append(claude, "&Claude");
  bar->Append(help, "&Help");
  SetMenuBar(bar);

  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_read_status(); }, ID_READ_STATUS);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_account_info(); }, ID_ACCOUNT_INFO);
  // A dialog chosen from a menu opens once the menu has closed.
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { CallAfter([this] { show_modal<UserGuideDialog>(); }); }, ID_USER_GUIDE);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { CallAfter([this] { show_modal<AboutDialog>(); }); }, wxID_ABOUT);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { logic_.view_usage(); }, ID_VIEW_USAGE);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { CallAfter([this] { companions_->onboarding().on_login_account(); }); },
      ID_LOGIN_ACCOUNT);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { CallAfter([this] { companions_->updates().on_check(); }); },
      ID_CHECK_CLAUDE_UPDATES);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { companions_->updates().on_install_report(); }, ID_CLAUDE_INSTALL_REPORT);
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) { logic_.open_page(USAGE_URL, "your Claude account usage page", "Account usage"); },
      ID_OPEN_USAGE_PAGE);
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) { logic_.open_page(SUPPORT_URL, "the page about supporting Vellora", "Support"); },
      ID_SUPPORT);
}

void MainFrame::on_account_info() {
  set_status("Fetching account info");
  say("Fetching account info, please wait.");
  // Claude Code is asked on a worker; a window closed meanwhile drops the answer.
  then_on_window<nlohmann::json>(
      alive_.weak(), "account-info",
      [] {
        try {
          return auth_status();
        } catch (const std::exception& e) {
          return nlohmann::json{{"error", std::string("Could not read the account information: ") + e.what()}};
        } catch (...) {
          return nlohmann::json{{"error", "Could not read the account information."}};
        }
      },
      [this](const nlohmann::json& data) {
        show_state();
        show_modal<AccountInfoDialog>(data);
      });
}

template <typename Dialog, typename... Args>
void MainFrame::show_modal(Args&&... args) {
  Dialog dialog(this, std::forward<Args>(args)...);
  dialog.ShowModal();
  focus_message_box();
}

void MainFrame::on_read_status() {
  // What is heard is what the fields show, never recomputed.
  std::vector<std::string> fields;
  if (wxStatusBar* bar = GetStatusBar()) {
    for (int i = 0; i < bar->GetFieldsCount(); ++i) fields.push_back(status_field(i));
  }
  say(status_bar_reading(fields));
}

bool MainFrame::claim_folder(const std::string& folder) {
  FolderLock lock(folder);
  if (lock.acquire()) {
    folder_lock_ = std::move(lock);
    return true;
  }
  const auto pid = lock.holder_pid();
  const std::string who = pid ? " (in process " + *pid + ")" : "";
  const std::string text = "The folder\n\n" + folder + "\n\nis already open in another window" + who +
                           ".\n\nOpening it here as well means two separate conversations on the same project, "
                           "which can get confusing and edits may clash.\n\nOpen it anyway?";
  wxMessageDialog ask(this, wx(text), "Folder already open", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
  ask.SetYesNoLabels("Open &anyway", "&Cancel");
  if (ask.ShowModal() != wxID_YES) return false;
  folder_lock_.reset();
  return true;
}

bool MainFrame::ask_in_dialog(ApprovalRequest& request) {
  if (closed_) return false;
  play("approval");
  std::string plan;
  if (request.tool_name == "ExitPlanMode") {
    for (const auto& part : logic_.reply_parts()) {
      if (!plan.empty()) plan += "\n\n";
      plan += part;
    }
  }
  nlohmann::ordered_json input = nlohmann::ordered_json::parse(request.tool_input.dump());
  ApprovalDialog dialog(this, request.tool_name, input, plan);
  // The request can be withdrawn in the same pass of the event loop in which the user
  // answered it: a dialog already ended is left alone.
  request.close_dialog = [&dialog] {
    if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
  };
  const int answer = dialog.ShowModal();
  request.close_dialog = nullptr;
  focus_message_box();
  return answer == wxID_OK;
}

void MainFrame::refresh_title() {
  const bool hosting = remote_ && remote_->active();
  SetTitle(wx(window_title(title_prefix(), role_, slot_.number(), cwd_, hosting, show_path_in_title_)));
}

void MainFrame::close_for_good() {
  exiting_ = true;
  Close(true);
}

void MainFrame::on_close(wxCloseEvent& event) {
  if (closed_) {
    event.Skip();
    return;
  }
  closed_ = true;
  try {
    if (peer_) peer_->withdraw();
    if (IsShown()) save_window_state(this);
    activity_timer_.Stop();
    usage_fallback_timer_.Stop();
    load_timer_.Stop();
    shut_engine_down();
    stream_log_->close();
    focus_log_->close();
    folder_lock_.reset();
    slot_.release();
  } catch (...) {
    // Every failure on the way still ends in the frame's destruction.
  }
  Destroy();
}

// FrameSurface

std::string MainFrame::append(const std::string& label, const std::string& text) {
  return transcript_->append(label, text);
}
void MainFrame::say(const std::string& text) { transcript_->announce(text); }
void MainFrame::announce_reply(const std::string& text) { transcript_->announce_reply(text); }
void MainFrame::play(const std::string& cue) { sounds::play(cue); }
void MainFrame::play_heartbeat() { sounds::play_heartbeat(); }
void MainFrame::set_status(const std::string& text) {
  if (GetStatusBar()) SetStatusText(wx(text), 0);
}
void MainFrame::show_state() { logic_.show_state(); }
void MainFrame::set_busy(bool busy) { transcript_->set_busy(busy); }

void MainFrame::show_elapsed(std::optional<long> seconds) {
  if (auto text = elapsed_.update(seconds); text && GetStatusBar()) SetStatusText(wx(*text), 1);
}

void MainFrame::refresh_status_fields() {
  if (!GetStatusBar()) return;
  SetStatusText(wx(logic_.mode_field()), 2);
  SetStatusText(wx(logic_.usage_field()), 3);
  SetStatusText(wx(logic_.model_field()), 4);
}

void MainFrame::start_usage_fallback(std::function<void()> work, int ms) {
  usage_fallback_ = std::move(work);
  usage_fallback_timer_.StartOnce(ms);
}

void MainFrame::start_activity_timer() {
  if (!activity_timer_.IsRunning()) activity_timer_.Start(1000);
}
void MainFrame::stop_activity_timer() { activity_timer_.Stop(); }
void MainFrame::focus_response() { transcript_->focus_response(); }
void MainFrame::focus_message_box() { transcript_->focus_input(); }

void MainFrame::notify(const std::string& text, const std::string& speaker) { logic_.notify(text, speaker); }
void MainFrame::alert(const std::string& text, const std::string& title) { logic_.alert(text, title); }

void MainFrame::links_problems(const std::vector<std::string>& problems) {
  std::string text;
  for (const auto& p : problems) text += (text.empty() ? "" : " ") + p;
  post_while_alive(alive_.weak(), [this, text] { notify(text); });
}

void MainFrame::show_welcome() { logic_.show_welcome(); }
void MainFrame::speak_held_welcome(bool focus) { logic_.speak_held_welcome(focus); }

void MainFrame::toggle_remote_control() { remote_->on_menu(); }

void MainFrame::move_to_folder(const std::string& folder) { restart_engine(folder, std::nullopt, false); }

void MainFrame::pause_for_update() {
  if (engine_paused_) return;
  engine_paused_ = true;
  resume_engine_ = engine_ != nullptr;
  remote_->on_engine_paused();
  shut_engine_down();
}

void MainFrame::resume_after_update() {
  if (!engine_paused_) return;
  engine_paused_ = false;
  if (resume_engine_ && !closed_) {
    build_engine(logic_.session_id(), false);
    set_status("Starting Claude...");
  }
}

void MainFrame::offer_config_free_restart() {
  wxMessageDialog ask(this,
                      "Claude started but never finished loading, so Vellora stopped waiting for it.\n\n"
                      "This is usually one of your configured MCP servers failing to start up.\n\n"
                      "Shall I try again without your own Claude configuration? Claude will work normally, but "
                      "for this session it will skip your CLAUDE.md instructions, your MCP servers, and any "
                      "custom commands you have added.",
                      "Claude did not finish starting", wxYES_NO | wxICON_QUESTION);
  ask.SetYesNoLabels("&Try without my configuration", "&Cancel");
  if (ask.ShowModal() == wxID_YES) {
    restart_engine(std::nullopt, std::nullopt, true);
  } else {
    focus_message_box();
  }
}

void MainFrame::drop_engine() { shut_engine_down(); }

}  // namespace vellora::ui
