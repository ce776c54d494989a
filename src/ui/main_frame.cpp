#include "ui/main_frame.h"

#include <set>

#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "engine/engine.h"
#include "platform/files.h"
#include "project_tools.h"
#include "settings.h"
#include "sounds/cues.h"
#include "stream_log.h"
#include "ui/approval_dialog.h"
#include "ui/dark_mode.h"
#include "ui/native_transcript.h"
#include "ui/window_chrome.h"

namespace vellora::ui {

namespace {

bool setting_on(const char* key, bool def) {
  try {
    const auto v = load_setting(key, def);
    return v.is_boolean() ? v.get<bool>() : def;
  } catch (...) {
    return def;
  }
}

std::optional<std::string> setting_text(const char* key) {
  try {
    const auto v = load_setting(key);
    if (v.is_string() && !v.get<std::string>().empty()) return v.get<std::string>();
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

// The engine as the window's behaviour sees it.
class MainFrame::EngineAdapter : public EngineLink {
 public:
  explicit EngineAdapter(engine::Engine& engine) : engine_(engine) {}
  bool send(const std::string& text) override { return engine_.send(text); }
  bool is_busy() const override { return engine_.is_busy(); }
  void interrupt() override { engine_.interrupt(); }
  void request_context_usage(const nlohmann::json& token) override { engine_.request_context_usage(token); }

 private:
  engine::Engine& engine_;
};

MainFrame::MainFrame(MainFrameOptions options)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(title_prefix())),
      options_(std::move(options)),
      cwd_(options_.cwd),
      role_(options_.role),
      logic_(*this),
      activity_timer_(this) {
  // A project window takes the lowest free instance number; background windows take 0.
  slot_ = role_ == ROLE_PROJECT ? claim_instance_number() : InstanceSlot();
  restore_frame_size(this);
  stream_log_ = std::make_shared<StreamLog>();

  logic_.speak_responses = setting_on("speak_responses", true);
  logic_.responses_only = setting_on("responses_only", true);
  logic_.show_thinking = setting_on("show_thinking", true);
  show_path_in_title_ = setting_on("show_path_in_title", false);
  const std::string theme = resolve_theme(load_setting("theme", "system"));

  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { logic_.on_activity_tick(); }, activity_timer_.GetId());
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);

  auto* body = new wxPanel(this);
  body->SetBackgroundColour(colour(panel_bg(theme)));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  transcript_owner_ = std::make_unique<NativeTranscript>(
      body, [this](const std::string& text) { logic_.on_send(text); }, [this] { logic_.on_stop(); }, theme);
  transcript_ = transcript_owner_.get();
  sizer->Add(transcript_->widget, 1, wxEXPAND);
  body->SetSizer(sizer);
  if (logic_.responses_only) transcript_->set_responses_only(true);
  if (logic_.show_thinking) transcript_->set_show_thinking(true);

  // No ellipsis: the native fields keep their whole text, which is what a screen reader
  // reads, however narrow the window leaves the state field.
  CreateStatusBar(5, wxSTB_SIZEGRIP | wxSTB_SHOW_TIPS | wxFULL_REPAINT_ON_RESIZE);
  const int widths[5] = {-1, FromDIP(170), FromDIP(190), FromDIP(330), FromDIP(200)};
  GetStatusBar()->SetStatusWidths(5, widths);
  apply(this);
  apply_dark_titlebar(this, theme == "dark");
  refresh_title();

  // Tool requests: our own tools pass, the rest are asked in the approval dialog.
  router_ = std::make_shared<ApprovalRouter>(
      [weak = alive_.weak()](std::function<void()> work) { post_while_alive(weak, std::move(work)); },
      [this](ApprovalRequest& request) { return ask_in_dialog(request); },
      [this](const std::string& text) { say(text); }, [] { return false; });

  if (role_ == ROLE_PROJECT && !claim_folder(cwd_)) {
    CallAfter([this] { close_for_good(); });
    return;
  }

  if (claude_found()) {
    if (!options_.resume) {
      build_engine(std::nullopt, false);
      set_status("Starting Claude...");
    }
  } else {
    set_status("Claude Code is not installed");
  }
  CallAfter([this] {
    focus_message_box();
    if (options_.resume && engine_ == nullptr && claude_found()) {
      build_engine(options_.resume, false);
      set_status("Starting Claude...");
    }
  });
}

bool MainFrame::claude_found() const {
  if (options_.cli_path) return platform::file_stamp(*options_.cli_path).has_value();
  return engine::system_cli_path().has_value();
}

MainFrame::~MainFrame() {
  alive_.reset();
  shut_engine_down();
}

void MainFrame::build_engine(const std::optional<std::string>& resume, bool skip_user_config) {
  shut_engine_down();
  const unsigned generation = ++engine_generation_;
  engine::EngineSettings settings;
  settings.cwd = cwd_;
  settings.resume = resume;
  settings.model = setting_text("model");
  settings.effort = setting_text("effort");
  if (auto mode = setting_text("permission_mode")) settings.permission_mode = *mode;
  settings.skip_user_config = skip_user_config;
  settings.cli_path = options_.cli_path;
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
  auto on_event = [this, weak = alive_.weak(), generation](const std::string& kind, const nlohmann::json& payload) {
    post_while_alive(weak, [this, generation, kind, payload] {
      if (generation != engine_generation_ || !engine_) return;
      apply_event(kind, payload);
    });
  };
  auto router = router_;
  auto on_permission = [router](std::string tool, nlohmann::json input, nlohmann::json ctx) {
    return router->handle(std::move(tool), std::move(input), std::move(ctx));
  };
  engine_ = std::make_unique<engine::Engine>(on_event, on_permission, std::move(settings));
  engine_link_ = std::make_unique<EngineAdapter>(*engine_);
  logic_.set_engine(engine_link_.get());
  engine_->start();
}

void MainFrame::shut_engine_down() {
  logic_.set_engine(nullptr);
  engine_link_.reset();
  if (engine_) {
    engine_->shutdown();
    engine_.reset();
  }
}

void MainFrame::apply_event(const std::string& kind, const nlohmann::json& payload) { logic_.apply_event(kind, payload); }

std::string MainFrame::state_field() const { return GetStatusBar()->GetStatusText(0).ToStdString(wxConvUTF8); }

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
  wxMessageDialog ask(this, wxString::FromUTF8(text), "Folder already open",
                      wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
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
  request.close_dialog = [&dialog] { dialog.EndModal(wxID_CANCEL); };
  const int answer = dialog.ShowModal();
  request.close_dialog = nullptr;
  focus_message_box();
  return answer == wxID_OK;
}

void MainFrame::refresh_title() {
  SetTitle(wxString::FromUTF8(window_title(title_prefix(), role_, slot_.number(), cwd_, false, show_path_in_title_)));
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
    if (IsShown()) save_window_state(this);
    activity_timer_.Stop();
    shut_engine_down();
    stream_log_->close();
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
void MainFrame::set_status(const std::string& text) { SetStatusText(wxString::FromUTF8(text), 0); }
void MainFrame::set_busy(bool busy) { transcript_->set_busy(busy); }

void MainFrame::show_elapsed(std::optional<long> seconds) {
  const std::optional<long> bucket = seconds ? std::optional<long>(*seconds / 30) : std::nullopt;
  if (bucket == elapsed_bucket_) return;
  elapsed_bucket_ = bucket;
  SetStatusText(wxString::FromUTF8(elapsed_text(seconds)), 1);
}

void MainFrame::start_activity_timer() {
  if (!activity_timer_.IsRunning()) activity_timer_.Start(1000);
}
void MainFrame::stop_activity_timer() { activity_timer_.Stop(); }
void MainFrame::focus_response() { transcript_->focus_response(); }
void MainFrame::focus_message_box() { transcript_->focus_input(); }
void MainFrame::speak_held_welcome() {}

void MainFrame::new_conversation() {
  transcript_->clear();
  logic_.discard_queued();
  build_engine(std::nullopt, false);
  set_status("Starting Claude...");
}

void MainFrame::toggle_remote_control() { say("Remote Control is not available in this version yet."); }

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
    build_engine(std::nullopt, true);
    set_status("Starting Claude...");
  } else {
    focus_message_box();
  }
}

void MainFrame::drop_engine() { shut_engine_down(); }

}  // namespace vellora::ui
