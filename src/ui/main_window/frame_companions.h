// The main window's first-run setup and Claude Code keeper, wired to the window: the
// window's dialogs, engine, notices and workers as OnboardingHost and UpdatesHost want
// them, and the real probes of Claude Code. Built in the window's constructor; GUI thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <wx/timer.h>

#include "ui/gui_post.h"
#include "ui/main_window/frame_services.h"
#include "ui/updates/frame_app_updates.h"
#include "window_logic/dialogs/onboarding.h"
#include "window_logic/updates/claude_updates.h"

namespace vellora::ui {

// Claude Code's own locator and installer behind the keeper's probes.
class SystemProbes : public ClaudeCodeProbes {
 public:
  CheckFindings check() override;
  CheckFindings quick_check() override;
  InstallFindings install() override;
  std::string installation_report() override;
  bool loosen_script_policy() override;
};

class FrameCompanions : private OnboardingHost, private UpdatesHost {
 public:
  // `probes` and `tools` replace the real Claude Code probes and update tools (tests);
  // nothing means the real ones.
  FrameCompanions(FrameServices& frame, std::unique_ptr<ClaudeCodeProbes> probes = nullptr,
                  std::shared_ptr<UpdateTools> tools = nullptr, std::shared_ptr<AppUpdateTools> app_tools = nullptr);
  ~FrameCompanions() override;

  Onboarding& onboarding() { return onboarding_; }
  ClaudeUpdates& updates() { return updates_; }
  // The program's own updates.
  AppUpdates& app_updates() { return app_updates_.updates(); }

  // What the window does once it is shown and knows whether Claude Code is there: offer
  // the install, or start setup when it is owed, or run the daily check.
  void after_start(bool claude_found);

 private:
  // OnboardingHost
  std::string cwd() const override;
  std::string home_folder() const override;
  bool has_engine() const override;
  bool conversation_in_progress() const override;
  void restart_engine(const std::string& folder) override;
  void notify(const std::string& text, const std::string& speaker) override;
  void set_status(const std::string& text) override;
  void focus_input() override;
  void speak_held_welcome() override;
  void run_update_checks() override;
  std::pair<bool, bool> background_switches() const override;
  void set_background(bool launcher_on, bool assistant_on) override;
  void links_problems(const std::vector<std::string>& problems) override;
  void probe_account(std::function<void(const nlohmann::json&)> done) override;
  void post(std::function<void()> work) override;
  SignInAnswerText sign_in(const std::string& after_success, const std::string& intro,
                           const std::string& cancel_label) override;
  FolderChoice choose_folder() override;
  std::optional<std::string> browse_folder(const std::string& title, const std::string& start) override;
  std::optional<std::pair<bool, bool>> choose_features(bool launcher_on, bool assistant_on) override;
  std::optional<std::string> login_terminal_command() override;
  bool open_terminal(const std::string& command) override;

  // UpdatesHost
  void announce(const std::string& text) override;
  void show_state() override;
  void focus_last() override;
  void show_welcome() override;
  void build_engine() override;
  bool onboarding_needed() const override;
  void set_onboarding_active(bool active) override;
  void start_onboarding() override;
  void in_background(const std::string& name, std::function<std::function<void()>()> work,
                     std::function<void(const std::string& why)> failed) override;
  void start_timer(int ms, std::function<void()> fire) override;
  double monotonic_now() const override;
  double epoch_now() const override;
  bool ask(const std::string& title, const std::string& text, const std::string& yes, const std::string& no) override;
  void message(const std::string& title, const std::string& text, bool error) override;
  void warn(const std::string& title, const std::string& text) override;
  std::string title() const override;
  bool engine_busy() const override;
  std::optional<std::string> session_id() const override;
  void stop_engine_for_update() override;
  void resume_engine(const std::optional<std::string>& session) override;
  std::vector<std::shared_ptr<SiblingWindow>> siblings() override;
  void run_update(std::function<update_pause::Outcome()> work, const std::string& running_text) override;

  void begin_onboarding();

  FrameServices& frame_;
  AliveToken alive_;
  std::unique_ptr<ClaudeCodeProbes> probes_;
  Onboarding onboarding_;
  ClaudeUpdates updates_;
  FrameAppUpdates app_updates_;
  wxTimer timer_;
  std::function<void()> on_timer_;
};

}  // namespace vellora::ui
