#include "ui/main_window/frame_companions.h"

#include <chrono>
#include <ctime>

#include <wx/dirdlg.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>

#include "claude_code/claude_installer.h"
#include "claude_code/claude_locator.h"
#include "engine/engine.h"
#include "platform/environment.h"
#include "store/settings.h"
#include "ui/dialogs/onboarding_dialogs.h"
#include "ui/dialogs/signin_dialogs.h"
#include "ui/main_window/native_transcript.h"
#include "ui/main_window/window_engine.h"
#include "ui/main_window/window_peer.h"
#include "ui/updates/update_stage_dialog.h"
#include "ui/updates/update_tools.h"
#include "ui/wx_text.h"
#include "voice/voice_defaults.h"
#include "window_logic/background/background_switches.h"
#include "window_logic/main_window/main_frame.h"

namespace vellora::ui {
namespace {

CheckFindings read_check(bool with_method) {
  CheckFindings found;
  InstalledVersion installed = installed_version();
  found.installed = installed.version;
  if (installed.blocked_by_policy) {
    found.blocked_by_policy = true;
    if (auto policy = execution_policy(); policy_may_be_loosened(policy)) found.policy = policy;
    return found;
  }
  if (with_method) found.method = detect_install_method();
  UpdateCheck check = check_for_update();
  found.status = check.status;
  found.latest = check.version;
  return found;
}

}  // namespace

CheckFindings SystemProbes::check() { return read_check(true); }
CheckFindings SystemProbes::quick_check() { return read_check(false); }

InstallFindings SystemProbes::install() {
  InstallFindings found;
  ActionResult result = vellora::install();
  forget_detection();
  found.success = result.success;
  found.output = result.text;
  found.blocked_by_policy = result.blocked_by_policy;
  if (result.blocked_by_policy) {
    if (auto policy = execution_policy(); policy_may_be_loosened(policy)) found.policy = policy;
  }
  if (result.success) {
    ensure_path();
    if (is_installed()) {
      found.version = installed_version().version.value_or("");
      resolve_cli_exe();  // found here, so that the window's engine finds it at once
    }
  }
  return found;
}

std::string SystemProbes::installation_report() { return vellora::installation_report(); }

bool SystemProbes::loosen_script_policy() { return fix_execution_policy(); }

FrameCompanions::FrameCompanions(FrameServices& frame, std::unique_ptr<ClaudeCodeProbes> probes,
                                 std::shared_ptr<UpdateTools> tools, std::shared_ptr<AppUpdateTools> app_tools)
    : frame_(frame), probes_(probes ? std::move(probes) : std::make_unique<SystemProbes>()),
      onboarding_(static_cast<OnboardingHost&>(*this)),
      updates_(static_cast<UpdatesHost&>(*this), *probes_,
               tools ? std::move(tools) : std::make_shared<SystemUpdateTools>()),
      app_updates_(frame, std::move(app_tools)) {
  // The timer has no owner: its events come to itself and end with it.
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    auto fire = std::move(on_timer_);
    on_timer_ = nullptr;
    if (fire) fire();
  });
}

FrameCompanions::~FrameCompanions() {
  alive_.reset();
  timer_.Stop();
}

void FrameCompanions::after_start(bool claude_found) {
  if (!claude_found) {
    updates_.prompt_install();
    app_updates_.updates().maybe_auto_check();
    return;
  }
  if (vellora::onboarding_needed()) {
    begin_onboarding();  // the checks run as it ends
  } else {
    updates_.maybe_auto_check();
    app_updates_.updates().maybe_auto_check();
  }
}

void FrameCompanions::begin_onboarding() {
  onboarding_.maybe_start();
  frame_.logic().onboarding_under_way = onboarding_.active;
}

// OnboardingHost

std::string FrameCompanions::cwd() const { return frame_.cwd(); }
std::string FrameCompanions::home_folder() const { return platform::home_folder(); }
bool FrameCompanions::has_engine() const { return frame_.window_engine().get() != nullptr; }
bool FrameCompanions::conversation_in_progress() const { return frame_.conversation_in_progress(); }
void FrameCompanions::restart_engine(const std::string& folder) { frame_.restart_engine(folder, std::nullopt, false); }
void FrameCompanions::notify(const std::string& text, const std::string& speaker) { frame_.notify(text, speaker); }
void FrameCompanions::set_status(const std::string& text) { frame_.set_status(text); }
void FrameCompanions::focus_input() { frame_.transcript().focus_input(); }

void FrameCompanions::speak_held_welcome() {
  frame_.logic().onboarding_under_way = false;
  frame_.speak_held_welcome(false);
}

void FrameCompanions::run_update_checks() {
  frame_.logic().onboarding_under_way = false;
  updates_.maybe_auto_check();
  app_updates_.updates().maybe_auto_check();
}

std::pair<bool, bool> FrameCompanions::background_switches() const {
  const Switches saved = saved_switches();
  return {saved.launcher, saved.assistant};
}

// The window's own change of the switches: what differs is applied and told, voice input
// is left as it is.
void FrameCompanions::set_background(bool launcher_on, bool assistant_on) {
  frame_.change_background(launcher_on, assistant_on);
}

void FrameCompanions::links_problems(const std::vector<std::string>& problems) { frame_.links_problems(problems); }

void FrameCompanions::probe_account(std::function<void(const nlohmann::json&)> done) {
  then_on_window<nlohmann::json>(
      alive_.weak(), "onboarding-probe", [] { return auth_status(); }, done,
      [done](const std::string&) {
        done(nlohmann::json{{"error", "The account could not be read."}});
      });
}

void FrameCompanions::post(std::function<void()> work) { post_while_alive(alive_.weak(), std::move(work)); }

SignInAnswerText FrameCompanions::sign_in(const std::string& after_success, const std::string& intro,
                                          const std::string& cancel_label) {
  SignInAnswer answer = ui::sign_in(&frame_.window(), after_success, intro, cancel_label);
  return {answer.first, answer.second};
}

FolderChoice FrameCompanions::choose_folder() {
  ProjectFolderDialog dialog(&frame_.window());
  dialog.ShowModal();
  return {dialog.get_choice(), dialog.home_folder, dialog.shortcut(), dialog.pin()};
}

std::optional<std::string> FrameCompanions::browse_folder(const std::string& title, const std::string& start) {
  wxDirDialog dialog(&frame_.window(), wx(title), wx(start), wxDD_DEFAULT_STYLE);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return utf8(dialog.GetPath());
}

std::optional<std::pair<bool, bool>> FrameCompanions::choose_features(bool launcher_on, bool assistant_on) {
  OptionalFeaturesDialog dialog(&frame_.window(), launcher_on, assistant_on, voice::DOWNLOAD_MB);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return std::pair{dialog.launcher_on, dialog.assistant_on};
}

std::optional<std::string> FrameCompanions::login_terminal_command() {
  // Claude Code's own program by its full path, quoted: a bare name would let a program of
  // that name in the window's folder (a cloned project) run instead.
  const std::optional<std::string> exe = frame_.located_cli();
  if (!exe) return std::nullopt;
  return "\"" + *exe + "\" " + LOGIN_TERMINAL_ARGS;
}

bool FrameCompanions::open_terminal(const std::string& command) { return open_claude_terminal(frame_.cwd(), command); }

// UpdatesHost

void FrameCompanions::announce(const std::string& text) { frame_.transcript().announce(text); }
void FrameCompanions::show_state() { frame_.show_state(); }
void FrameCompanions::focus_last() { frame_.transcript().focus_last(); }
void FrameCompanions::show_welcome() { frame_.show_welcome(); }

void FrameCompanions::build_engine() {
  frame_.use_installed_claude();
  frame_.build_engine(std::nullopt, false);
}

bool FrameCompanions::onboarding_needed() const { return vellora::onboarding_needed(); }

void FrameCompanions::set_onboarding_active(bool active) {
  onboarding_.active = active;
  frame_.logic().onboarding_under_way = active;
}

void FrameCompanions::start_onboarding() { begin_onboarding(); }

void FrameCompanions::in_background(const std::string& name, std::function<std::function<void()>()> work,
                                    std::function<void(const std::string& why)> failed) {
  then_on_window<std::function<void()>>(
      alive_.weak(), name, std::move(work),
      [](const std::function<void()>& then) {
        if (then) then();
      },
      std::move(failed));
}

void FrameCompanions::start_timer(int ms, std::function<void()> fire) {
  on_timer_ = std::move(fire);
  timer_.StartOnce(ms);
}

double FrameCompanions::monotonic_now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double FrameCompanions::epoch_now() const { return static_cast<double>(std::time(nullptr)); }

bool FrameCompanions::ask(const std::string& title, const std::string& text, const std::string& yes,
                          const std::string& no) {
  wxMessageDialog dialog(&frame_.window(), wx(text), wx(title), wxCENTRE | wxYES_NO | wxICON_QUESTION);
  dialog.SetYesNoLabels(wx(yes), wx(no));
  return dialog.ShowModal() == wxID_YES;
}

void FrameCompanions::message(const std::string& title, const std::string& text, bool error) {
  wxMessageDialog dialog(&frame_.window(), wx(text), wx(title),
                         wxCENTRE | wxOK | (error ? wxICON_ERROR : wxICON_INFORMATION));
  dialog.ShowModal();
}

void FrameCompanions::warn(const std::string& title, const std::string& text) {
  wxMessageDialog dialog(&frame_.window(), wx(text), wx(title), wxCENTRE | wxOK | wxICON_WARNING);
  dialog.ShowModal();
}

std::string FrameCompanions::title() const { return utf8(frame_.window().GetTitle()); }
bool FrameCompanions::engine_busy() const { return frame_.window_engine().busy(); }
std::optional<std::string> FrameCompanions::session_id() const { return frame_.logic().session_id(); }
void FrameCompanions::stop_engine_for_update() { frame_.stop_engine_for_update(); }
void FrameCompanions::resume_engine(const std::optional<std::string>& session) { frame_.build_engine(session, false); }

std::vector<std::shared_ptr<SiblingWindow>> FrameCompanions::siblings() {
  std::vector<std::shared_ptr<SiblingWindow>> found;
  for (const auto& handler : peers::local_handlers()) {
    auto window = std::dynamic_pointer_cast<WindowPeer>(handler);
    if (window && !window->is_window(frame_)) found.push_back(window);
  }
  return found;
}

void FrameCompanions::run_update(std::function<update_pause::Outcome()> work, const std::string& running_text) {
  ui::run_update(&frame_.window(), std::move(work), running_text);
}

}  // namespace vellora::ui
