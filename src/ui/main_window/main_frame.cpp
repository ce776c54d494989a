#include "ui/main_window/main_frame.h"
#include "window_logic/background/background_host.h"
#include "window_logic/background/engine_role.h"

#include "selfdrive/readings.h"

#include "ui/wx_text.h"

#include <mutex>
#include <set>
#include <thread>

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "claude_code/claude_installer.h"
#include "claude_code/claude_locator.h"
#include "conversation/prompt.h"
#include "drive/doctrine.h"
#include "drive/tools/tool_server.h"
#include "engine/engine.h"
#include "platform/files.h"
#include "projects/project_tools.h"
#include "sounds/cues.h"
#include "store/applog.h"
#include "store/focus_log.h"
#include "store/settings.h"
#include "store/stream_log.h"
#include "ui/background/background_switch_dialogs.h"
#include "ui/command_ids.h"
#include "ui/dark_mode.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/account_info_dialog.h"
#include "ui/dialogs/approval_dialog.h"
#include "ui/dialogs/drive_dialogs.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/user_guide_dialog.h"
#include "ui/main_window/frame_companions.h"
#include "ui/main_window/menu_bar.h"
#include "ui/main_window/native_transcript.h"
#include "ui/main_window/projects_menu.h"
#include "ui/main_window/remote_control.h"
#include "ui/main_window/window_chrome.h"
#include "ui/main_window/window_peer.h"
#include "ui/native_chrome.h"
#include "voice/key_probe.h"
#include "voice/voice_choices.h"
#include "window_logic/main_window/remote_control.h"

namespace vellora::ui {

// The engine a window's requests came from, for Claude Code's MCP status while one is
// asked aloud; emptied before that engine goes.
struct FrameEngineRef {
  std::mutex mutex;
  engine::Engine* engine = nullptr;
};

namespace {

asio::awaitable<std::optional<nlohmann::json>> mcp_status_of(std::shared_ptr<FrameEngineRef> ref) {
  std::optional<asio::awaitable<std::optional<nlohmann::json>>> asking;
  {
    const std::lock_guard lock(ref->mutex);
    if (ref->engine) asking.emplace(ref->engine->mcp_status());
  }
  if (!asking) co_return std::nullopt;
  co_return co_await std::move(*asking);
}

}  // namespace

// The Assistant's voice turns and what they ask of its window. The turns call the window
// on the GUI thread, except for the approvals, which run on the engine's loop and reach it
// only through `play_full`, `trust_commands` (posted), `voice_key_press` and `log`.
struct MainFrame::AssistantVoice final : VoiceTurnsWindow {
  AssistantVoice(MainFrame& frame, std::shared_ptr<VoiceTurnsSpeaker> speaker, VoiceApprovalParts parts,
                 std::string key_press)
      : frame(frame), alive(frame.alive()), key_press(std::move(key_press)),
        turns(*this, std::move(speaker), std::move(parts)) {}

  bool busy() const override { return frame.engine_.busy(); }
  void interrupt() override {
    if (engine::Engine* engine = frame.engine()) engine->interrupt();
  }
  void send_spoken(const std::string& words, bool after_turn) override { frame.send_spoken(words, after_turn); }
  void new_conversation() override { frame.new_conversation(); }
  void discard_queued() override { frame.logic_.discard_queued(); }
  // As the Stop button: what the screen reader still had of a reply goes too.
  bool stop_by_voice() override {
    frame.transcript_->drop_reply_speech();
    return frame.logic_.stop_by_voice();
  }
  void play_full(const std::string& cue) override { sounds::play_full(cue); }
  void trust_commands() override {
    post_while_alive(alive, [window = &frame] { window->models().logic().set_for_conversation("auto"); });
  }
  int fresh_after_minutes() const override {
    const nlohmann::json minutes = value_in(read_settings(), voice::ASSISTANT_FRESH_AFTER);
    return minutes.is_number_integer() && minutes.get<int>() >= 0 ? minutes.get<int>() : voice::DEFAULT_FRESH_AFTER;
  }
  std::string voice_key_press() const override { return key_press; }
  void log(const std::string& line) override { log_line("voice", line); }

  MainFrame& frame;
  const std::weak_ptr<bool> alive;
  const std::string key_press;
  VoiceTurns turns;
};

MainFrame::MainFrame(MainFrameOptions options)
    : wxFrame(nullptr, wxID_ANY, wx(title_prefix())), load_timer_(this), options_(std::move(options)),
      cwd_(options_.cwd), role_(options_.role), logic_(*this),
      engine_(alive_.weak(), [this](const engine::Event& event) { apply_event(event); }), activity_timer_(this),
      usage_fallback_timer_(this) {
  open_logs();
  build_parts();
  bind_timers();
  build_body(theme_);
  build_helpers();
  if (role_ == ROLE_PROJECT && !claim_folder(cwd_)) {
    CallAfter([this] { close_for_good(); });
    return;
  }
  join_peers();
  look_for_claude();
}

void MainFrame::open_logs() {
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
}

// The window's behaviour and the parts it hands events to, its settings, Remote Control and
// Projects menu.
void MainFrame::build_parts() {
  logic_.role = role_;
  logic_.cwd = cwd_;
  // Voice input is not available in this program yet: no voice key is named.

  models_ = std::make_unique<ModelMenus>(
      this, model_menu_keys(role_), [this](const std::string& text) { say(text); }, [this] { refresh_status_fields(); },
      [this] { focus_message_box(); });
  models_->on_alert([this](const std::string& text, const std::string& title) { alert(text, title); });
  logic_.set_models(&models_->logic());
  FrameSurface& surface = *this;
  ConversationDialogs& dialogs = *this;
  LoadView& load_view = *this;
  conversation_ = std::make_unique<ConversationCommands>(logic_, surface, dialogs, load_view);

  const std::optional<nlohmann::json> saved = read_settings();
  logic_.speak_responses = value_in(saved, SPEAK_RESPONSES);
  logic_.responses_only = value_in(saved, RESPONSES_ONLY);
  logic_.show_thinking = value_in(saved, SHOW_THINKING);
  settings_ = std::make_unique<AppSettingsApply>(
      static_cast<SettingsWindow&>(*this),
      DisplaySwitches{logic_.speak_responses, logic_.responses_only, logic_.show_thinking}, sounds::cues(),
      *stream_log_, *focus_log_, background_switches());
  settings_->show_path_in_title = value_in(saved, SHOW_PATH_IN_TITLE);
  const std::string choice = value_in(saved, THEME);
  settings_->theme_choice = choice == "light" || choice == "dark" ? choice : "system";
  theme_ = resolve_theme(choice);

  const GuiPoster poster = [weak = alive_.weak()](std::function<void()> work) {
    post_while_alive(weak, std::move(work));
  };
  remote_surface_ = remote_surface(services());
  remote_ = std::make_unique<RemoteControl>(*remote_surface_, poster, role_ == ROLE_LAUNCHER || options_.remote_control,
                                            role_ == ROLE_LAUNCHER);
  logic_.set_remote(remote_.get());
  projects_ = std::make_unique<WindowProjectsMenu>(services());

  // Each engine event, after the window's own handling, goes to these in turn; while a
  // resumed conversation loads, its history load holds back what would write into the
  // transcript.
  logic_.set_filter(&conversation_->history);
  logic_.add_listener(models_->logic());
  logic_.add_listener(*conversation_);
  logic_.add_listener(*remote_);
  if (role_ != ROLE_LAUNCHER) build_driver();
  // The Assistant speaks the turns it was spoken to in its own voice.
  if (role_ == ROLE_ASSISTANT) {
    voice_ = std::make_shared<AssistantVoice>(*this, options_.speaker, options_.voice_parts,
                                              logic_.voice_key ? logic_.voice_key->press : "press the voice key");
    logic_.set_voice(&voice_->turns);
    logic_.add_listener(voice_->turns);
  }
  // The window's behaviour and its model menus drive each engine the window builds.
  engine_.lend_to([this](engine::Engine* engine) { logic_.set_engine(engine); });
  engine_.lend_to([this](engine::Engine* engine) { models_->logic().set_engine(engine); });
}

void MainFrame::build_driver() {
  const auto weak = alive_.weak();
  pause_window_ = std::make_shared<PauseWindow>();
  driver_ = std::make_shared<selfdrive::Driver>(
      selfdrive::options(std::string(selfdrive::SUPERVISED)),
      [this, weak](const std::string& text) {
        post_while_alive(weak, [this, text] { append(SELF_DRIVE_LABEL, text); });
      },
      [this, weak](const std::string& prompt) -> std::optional<std::string> {
        const std::string typed = ask_take_over(this, prompt, weak);
        if (typed.empty()) return std::nullopt;
        return typed;
      },
      pause_window_);
  driver_->set_on_notice([this, weak](const std::string& text) {
    post_while_alive(weak, [this, text] { notify(text, SELF_DRIVE_LABEL); });
  });
  apply_drive_settings(*driver_);
  drive_listener_ = std::make_unique<DriveListener>(*driver_);
  logic_.add_listener(*drive_listener_);
  logic_.drive_live = [this] { return driver_ && driver_->active(); };
  logic_.drive_stop = [this] { driver_->abort(); };
  engine_.lend_to([this](engine::Engine* engine) {
    if (engine) {
      driver_->borrow_engine(*engine);
    } else {
      driver_->return_engine();
    }
  });
}

void MainFrame::bind_timers() {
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
  Bind(wxEVT_ACTIVATE, &MainFrame::on_activate, this);
  // The menus' keys run their commands wherever focus is, before a control can take them.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (!run_menu_key(*this, e)) e.Skip();
  });
}

// The menu bar, the conversation view and the status bar, painted in `theme`.
void MainFrame::build_body(const std::string& theme) {
  build_menu_bar();

  auto* body = new wxPanel(this);
  body_ = body;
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
  // Claude's long replies and thinking are rendered on the engine's thread, as they arrive.
  engine_.prepare_with([ahead = transcript_->ahead()](const engine::Event& event) {
    if (const auto* text = std::get_if<engine::ev::AssistantText>(&event)) ahead->put(text->text);
    if (const auto* thinking = std::get_if<engine::ev::Thinking>(&event)) ahead->put(thinking->text);
  });
  transcript_->set_reply_gate([this] { return logic_.speak_responses; });
  sizer->Add(transcript_->widget, 1, wxEXPAND);
  body->SetSizer(sizer);
  // The focus log watches this window; while it is on, the view reports to it too.
  focus_log_->attach(reinterpret_cast<std::uintptr_t>(GetHandle()));
  if (focus_log_->enabled()) {
    transcript_->set_focus_reporter([log = focus_log_.get()](const std::string& source, const nlohmann::json& fields) {
      log->event(source, fields);
    });
  }
  SetAcceleratorTable(toggle_accelerators());
  if (logic_.responses_only) transcript_->set_responses_only(true);
  if (logic_.show_thinking) transcript_->set_show_thinking(true);

  // No ellipsis: the native fields keep their whole text, which is what a screen reader
  // reads, however narrow the window leaves the state field.
  CreateStatusBar(5, wxSTB_SIZEGRIP | wxSTB_SHOW_TIPS | wxFULL_REPAINT_ON_RESIZE);
  // The state field takes what the other four leave, and they shrink when that is too little
  // for "Ready" or "Working" to be seen.
  const auto fit_status_fields = [this] {
    wxStatusBar* bar = GetStatusBar();
    // The size grip and the fields' borders take about 30 pixels of the bar.
    std::vector<int> widths =
        status_widths(bar->GetClientSize().GetWidth() - FromDIP(30),
                      {FromDIP(170), FromDIP(190), FromDIP(330), FromDIP(200)}, FromDIP(STATE_FIELD_LEAST));
    widths[0] = -1;
    bar->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
  };
  GetStatusBar()->Bind(wxEVT_SIZE, [fit_status_fields](wxSizeEvent& e) {
    e.Skip();
    fit_status_fields();
  });
  fit_status_fields();
  apply(this);
  theme_frame(this);  // the menu bar, popup menus and status bar follow the theme
  apply_dark_titlebar(this, theme == "dark");
  native::set_program_icon(this);
  refresh_status_fields();
  refresh_title();
}

// The approval router and the first-run setup and Claude Code keeper.
void MainFrame::build_helpers() {
  // Tool requests: our own tools pass, the rest are asked in the approval dialog.
  router_ = std::make_shared<ApprovalRouter>(
      [weak = alive_.weak()](std::function<void()> work) { post_while_alive(weak, std::move(work)); },
      [this](ApprovalRequest& request) { return ask_in_dialog(request); },
      [this](const std::string& text) { say(text); }, [] { return false; });
  // The Assistant asks aloud while it has a speaker and the turn was spoken to it, or while
  // it is hidden; its edits in its own folder may pass without a question.
  if (voice_) {
    router_->set_spoken([weak = std::weak_ptr<AssistantVoice>(voice_), shown = shown_, folder = cwd_] {
      SpokenRoute route;
      const std::shared_ptr<AssistantVoice> voice = weak.lock();
      if (!voice || !voice->turns.has_speaker() || (!voice->turns.active() && shown->load())) return route;
      route.approvals = &voice->turns.approvals();
      route.edit_folders = {folder};
      route.keep = voice;
      return route;
    });
  }

  companions_ =
      std::make_unique<FrameCompanions>(services(), options_.make_probes ? options_.make_probes() : nullptr,
                                        options_.make_update_tools ? options_.make_update_tools() : nullptr,
                                        options_.make_app_update_tools ? options_.make_app_update_tools() : nullptr);
}

void MainFrame::join_peers() {
  // Every window answers its peers; a project window also takes spoken words and hosts
  // Remote Control for the Project Launcher.
  handle_ = reinterpret_cast<std::intptr_t>(GetHandle());
  peer_ = std::make_shared<WindowPeer>(services(), alive_.weak(), handle_);
  peer_->register_window(role_ == ROLE_PROJECT, remote_->peer_host());
}

void MainFrame::look_for_claude() {
  // The window shows at once; Claude Code is looked for on a worker (with only a wrapper
  // script on the machine that can take many seconds), and the session starts when it is
  // found. The result comes through the queue the engine's events take, after the window
  // is shown, so that the welcome is held before `ready` comes.
  set_status("Starting Claude...");
  post_while_alive(alive_.weak(), [this] { focus_message_box(); });
  then_on_window<std::optional<std::string>>(
      alive_.weak(), "claude-locate", [given = options_.cli_path] { return locate_claude(given); },
      [this](const std::optional<std::string>& found) { on_claude_located(found); },
      [this](const std::string&) { on_claude_located(std::nullopt); });
}

std::optional<std::string> MainFrame::locate_claude(const std::optional<std::string>& given) {
  if (given) return platform::file_stamp(*given) ? given : std::nullopt;
  return engine::system_cli_path();
}

void MainFrame::on_claude_located(const std::optional<std::string>& found) {
  located_cli_ = found;
  claude_looked_for_ = true;
  logic_.claude_missing = !found;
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
  // A drive never outlives its window: it ends, and hands the keys back, before the engine goes.
  if (driver_) driver_->finish();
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
  engine::EngineSettings settings;
  settings.cwd = cwd_;
  settings.resume = resume;
  const ModelMenuLogic& choice = models_->logic();
  settings.model = choice.model();
  settings.effort = choice.effort();
  settings.permission_mode = models_->logic().opening_mode();
  settings.skip_user_config = skip_user_config;
  settings.cli_path = options_.cli_path ? options_.cli_path : located_cli_;
  apply_role(settings, role_);
  settings.stream_log = engine::stream_log_sink(stream_log_);
  // The program's own tool server, in every role; its tools pass without asking, by their
  // exact names only. A project it opens starts with Remote Control on while this window's
  // is on.
  auto own_server = build_server(remote_->active_reader());
  settings.mcp_servers.push_back(own_server);
  if (driver_) {
    settings.mcp_servers.push_back(selfdrive::build_server(std::make_shared<selfdrive::Pending>(driver_)));
    settings.system_prompt_extra += selfdrive::CONVERSATION_PROMPT;
  }
  std::set<std::string> own_tools;
  for (const auto& server : settings.mcp_servers) {
    for (const auto& tool : server->tools()) own_tools.insert("mcp__" + server->name() + "__" + tool.name);
  }
  router_->set_own_tools(std::move(own_tools));

  // Each engine's requests ask that engine's MCP status.
  auto router = router_;
  auto ref = std::make_shared<FrameEngineRef>();
  auto on_permission = [router, ref](std::string tool, nlohmann::json input, nlohmann::json ctx) {
    return router->handle(std::move(tool), std::move(input), std::move(ctx), [ref] { return mcp_status_of(ref); });
  };
  engine_.build(std::move(settings), std::move(on_permission));
  {
    const std::lock_guard lock(ref->mutex);
    ref->engine = engine_.get();
  }
  engine_ref_ = std::move(ref);
  // A new engine is a new conversation: its "always" answers start afresh.
  if (voice_) voice_->turns.approvals().reset();
}

void MainFrame::shut_engine_down() {
  if (engine_ref_) {
    const std::lock_guard lock(engine_ref_->mutex);
    engine_ref_->engine = nullptr;
  }
  engine_ref_.reset();
  engine_.shut_down();
}

VoiceTurns* MainFrame::voice() { return voice_ ? &voice_->turns : nullptr; }

bool MainFrame::Show(bool show) {
  shown_->store(show);
  return wxFrame::Show(show);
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
  BuiltMenuBar built =
      build_menu_bar_from_table([this](wxMenu* claude) { models_->build(claude, ID_CYCLE_MODE, ID_TOGGLE_BYPASS); });
  projects_menu_ = built.projects;
  remote_item_ = built.remote_control;
  projects_->build(projects_menu_);
  SetMenuBar(built.bar);
  for (Command command : all_commands()) {
    Bind(
        wxEVT_MENU, [this, command](wxCommandEvent&) { run_command(command); }, command_id(command));
  }
  Bind(wxEVT_MENU_OPEN, &MainFrame::on_menu_open, this);
}

void MainFrame::after_menu(std::function<void()> work) { post_while_alive(alive_.weak(), std::move(work)); }

void MainFrame::run_command(Command command) {
  using C = Command;
  switch (command) {
    // The commands that may open a dialog do so once the menu has closed.
    case C::new_conversation: return after_menu([this] { on_new_conversation(); });
    case C::continue_last: return on_continue_last();
    case C::resume_pick: return after_menu([this] { on_resume_pick(); });
    case C::remote_control: return toggle_remote_control();
    case C::attach: return on_attach();
    case C::copy_code: return after_menu([this] { on_copy_code(); });
    case C::links: return after_menu([this] { transcript_->choose_link(); });
    case C::tasks: return on_tasks();
    case C::rewind: return on_rewind();
    case C::find: return after_menu([this] { transcript_->find(); });
    case C::find_next: return after_menu([this] { transcript_->find_again(1); });
    case C::find_previous: return after_menu([this] { transcript_->find_again(-1); });
    case C::exit: return exit_app();
    case C::check_update: return after_menu([this] { companions_->updates().on_check(); });
    case C::install_report: return companions_->updates().on_install_report();
    case C::account_info: return on_account_info();
    case C::login_account: return after_menu([this] { companions_->onboarding().on_login_account(); });
    case C::read_status: return on_read_status();
    case C::view_usage: return logic_.view_usage();
    case C::open_usage_page: return logic_.open_page(USAGE_URL, "your Claude account usage page", "Account usage");
    case C::stop: transcript_->drop_reply_speech(); return logic_.on_stop();
    case C::send_to_background: return on_send_to_background();
    case C::voice_assistant: return after_menu([this] { on_voice_assistant(); });
    case C::project_launcher: return after_menu([this] { on_project_launcher(); });
    case C::app_settings: return after_menu([this] { on_app_settings(); });
    case C::user_guide: return after_menu([this] { show_modal<UserGuideDialog>(); });
    case C::check_app_update: return companions_->app_updates().on_check();
    case C::support: return logic_.open_page(SUPPORT_URL, "the page about supporting Vellora", "Support");
    case C::about: return after_menu([this] { show_modal<AboutDialog>(); });
    case C::toggle_sound: return settings_->toggle_sound();
    case C::toggle_speak: return settings_->toggle_speak();
    case C::toggle_responses_only: return settings_->toggle_responses_only();
  }
}

void MainFrame::on_menu_open(wxMenuEvent& event) {
  if (projects_menu_ && event.GetMenu() == projects_menu_) projects_->repopulate(projects_menu_);
  // The tick follows Remote Control whatever changed it: the menu, "/rc" or the Project
  // Launcher's request.
  if (remote_item_) remote_item_->Check(remote_->active());
  event.Skip();
}

void MainFrame::on_activate(wxActivateEvent& event) {
  if (event.GetActive() && !activated_once_) {
    activated_once_ = true;
    post_while_alive(alive_.weak(), [this] { focus_message_box(); });
  }
  event.Skip();
}

void MainFrame::show_from_tray() {
  Show();
  if (IsIconized()) Iconize(false);
  Raise();  // asks Windows for the foreground, and raises the window when it refuses
  focus_message_box();
}

void MainFrame::send_launcher_opening() { logic_.on_send(LAUNCHER_OPENING); }

void MainFrame::exit_app() {
  // The Assistant's Exit is an ordinary close, which only hides a background window; the
  // Project Launcher's ends the background process; a project window closes for good.
  if (role_ == ROLE_ASSISTANT) {
    Close();
  } else if (role_ == ROLE_LAUNCHER && options_.owner) {
    options_.owner->exit();
  } else {
    close_for_good();
  }
}

void MainFrame::on_account_info() {
  set_status("Fetching account info");
  say("Fetching account info, please wait.");
  // Claude Code is asked on a worker; a window closed meanwhile drops the answer.
  then_on_window<nlohmann::json>(
      alive_.weak(), "account-info", [] { return auth_status(); },
      [this](const nlohmann::json& data) {
        show_state();
        show_modal<AccountInfoDialog>(data);
      },
      [this](const std::string& why) {
        show_state();
        show_modal<AccountInfoDialog>(nlohmann::json{{"error", "Could not read the account information: " + why}});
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
  wxMessageDialog ask(this, wx(text), "Folder already open", wxCENTRE | wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
  ask.SetYesNoLabels("Open &anyway", "&Cancel");
  if (ask.ShowModal() != wxID_YES) return false;
  folder_lock_.reset();
  return true;
}

bool MainFrame::ask_in_dialog(ApprovalRequest& request) {
  if (closed_) return false;
  // A hidden background window comes to the front first, so that it can be answered.
  if (role_ != ROLE_PROJECT && !IsShown()) show_from_tray();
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
  SetTitle(wx(window_title(title_prefix(), role_, slot_.number(), cwd_, hosting, settings_->show_path_in_title)));
}

bool MainFrame::take_spoken(std::int64_t hwnd, const std::string& text) {
  if (hwnd == handle_ && role_ == ROLE_ASSISTANT && voice::wants_stop(text)) {
    post_while_alive(alive_.weak(), [this] {
      if (VoiceTurns* turns = voice()) return turns->stop();
      logic_.stop_by_voice();
    });
    return true;
  }
  return take_spoken_words(services(), alive_.weak(), handle_, hwnd, text);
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
  if (role_ != ROLE_PROJECT && !exiting_ && event.CanVeto()) {
    // A background window hides, keeping its conversation, and asks afterwards whether the
    // process is still wanted, so it no longer counts itself.
    event.Veto();
    if (IsShown()) save_window_state(this);
    Hide();
    if (BackgroundOwner* owner = options_.owner) {
      post_while_alive(alive_.weak(), [owner] {
        if (!owner->still_wanted()) owner->exit();
      });
    }
    return;
  }
  closed_ = true;
  try {
    if (peer_) peer_->withdraw();
    if (IsShown()) save_window_state(this);
    activity_timer_.Stop();
    usage_fallback_timer_.Stop();
    load_timer_.Stop();
    if (companions_) companions_->app_updates().close();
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
void MainFrame::rewrite(const std::string& label, const std::string& before, const std::string& after) {
  transcript_->rewrite(label, before, after);
}
void MainFrame::say(const std::string& text) { transcript_->announce(text); }
void MainFrame::announce_reply(const std::string& text) { transcript_->announce_reply(text); }
void MainFrame::play(const std::string& cue) { sounds::play(cue); }
void MainFrame::play_full(const std::string& cue) { sounds::play_full(cue); }
void MainFrame::play_heartbeat() { sounds::play_heartbeat(); }
void MainFrame::play_heartbeat_full() { sounds::play_heartbeat_full(); }
void MainFrame::notify_while_hidden(const std::string& title, const std::string& text) {
  if (options_.owner && role_ != ROLE_PROJECT && !IsShown()) options_.owner->notify(title, text);
}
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

void MainFrame::stop_engine_for_update() {
  remote_->on_engine_paused();
  shut_engine_down();
}

bool MainFrame::engine_paused() const { return companions_ && companions_->updates().paused; }

ClaudeUpdates& MainFrame::updates() { return companions_->updates(); }

void MainFrame::offer_config_free_restart() {
  wxMessageDialog ask(this,
                      "Claude started but never finished loading, so Vellora stopped waiting for it.\n\n"
                      "This is usually one of your configured MCP servers failing to start up.\n\n"
                      "Shall I try again without your own Claude configuration? Claude will work normally, but "
                      "for this session it will skip your CLAUDE.md instructions, your MCP servers, and any "
                      "custom commands you have added.",
                      "Claude did not finish starting", wxCENTRE | wxYES_NO | wxICON_QUESTION);
  ask.SetYesNoLabels("&Try without my configuration", "&Cancel");
  if (ask.ShowModal() == wxID_YES) {
    restart_engine(std::nullopt, std::nullopt, true);
  } else {
    focus_message_box();
  }
}

void MainFrame::drop_engine() { shut_engine_down(); }

void MainFrame::keep_draft(const std::string& text) {
  const std::string typed = transcript_->draft();
  transcript_->set_draft(typed.empty() ? text : text + "\n" + typed);
  focus_message_box();
}

bool MainFrame::restart_claude(const std::optional<std::string>& session) {
  if (engine_paused() || (!located_cli_ && !options_.cli_path)) return false;
  // The conversation stays as shown: only the engine is new, resuming the session.
  build_engine(session, false);
  return true;
}

// App settings and the background switches

void MainFrame::on_app_settings() {
  const std::optional<SettingsValues> chosen =
      run_settings_dialog(this, settings_->dialog_values(), settings_->dialog_context());
  if (chosen) {
    try {
      settings_->apply(*chosen);
      if (driver_) apply_drive_settings(*driver_);
    } catch (const std::exception& e) {
      notify(std::string("The settings were not saved, and nothing was changed: ") + e.what() + ".");
    }
  }
  focus_message_box();
}

bool MainFrame::set_background(bool launcher_on, bool assistant_on, std::optional<bool> voice_input) {
  return settings_->set_background(launcher_on, assistant_on, voice_input);
}

void MainFrame::on_voice_assistant() {
  const Switches now = saved_switches();
  const bool flip = ask_voice_assistant(this, now.assistant);
  focus_message_box();
  if (!flip) return;
  if (!now.assistant && !now.voice_input) {
    // Nothing holds the voice key yet: it must be free before the Assistant listens for it.
    if (const std::string problem = voice::why_unavailable(voice::saved()); !problem.empty()) {
      wxMessageDialog box(this, wx(problem), "Voice key", wxCENTRE | wxOK | wxICON_WARNING);
      box.ShowModal();
      focus_message_box();
      return;
    }
  }
  set_background(now.launcher, !now.assistant);
}

void MainFrame::on_project_launcher() {
  const Switches now = saved_switches();
  const bool has_root = !read(PROJECTS_ROOT).empty();
  const bool flip = ask_launcher(this, now.launcher, has_root);
  focus_message_box();
  if (flip) set_background(!now.launcher, now.assistant);
}

void MainFrame::paint_theme(const std::string& theme) {
  theme_ = theme;
  if (body_) body_->SetBackgroundColour(colour(panel_bg(theme)));
  transcript_->set_theme(theme);
  apply_dark_titlebar(this, theme == "dark");
  theme_frame(this);
  Refresh();
}

// SettingsWindow

void MainFrame::show_responses_only(bool on) { transcript_->set_responses_only(on); }
void MainFrame::show_thinking(bool on) { transcript_->set_show_thinking(on); }

void MainFrame::report_focus_to_log(bool on) {
  if (on) {
    transcript_->set_focus_reporter([log = focus_log_.get()](const std::string& source, const nlohmann::json& fields) {
      log->event(source, fields);
    });
  } else {
    transcript_->set_focus_reporter(nullptr);
  }
}

void MainFrame::repaint_theme(const std::string& choice) {
  const std::string theme = resolve_theme(choice);
  set_theme(theme);  // the dialogs opened from now on
  // Every window of this process follows the choice; dialogs already open keep theirs.
  for (wxWindow* top : wxTopLevelWindows) {
    if (auto* frame = dynamic_cast<MainFrame*>(top); frame && !frame->closed_) {
      frame->settings_->theme_choice = choice;
      frame->paint_theme(theme);
    }
  }
}

std::function<void(std::function<void()>)> MainFrame::poster() {
  return [weak = alive_.weak()](std::function<void()> work) { post_while_alive(weak, std::move(work)); };
}

}  // namespace vellora::ui
