// The main window's side of the program's own updates: the window as AppUpdatesHost wants
// it (notices, status, focus, the history load, timers, the decision dialog), and the
// machine's own update tools (the signed check, the download, the installer hand-off).
// Built with the window; GUI thread.
#pragma once

#include <map>
#include <memory>

#include <wx/timer.h>

#include "ui/gui_post.h"
#include "ui/main_window/frame_services.h"
#include "window_logic/updates/app_updates.h"

namespace vellora::ui {

// The check, the download and the hand-off as this build makes them.
class SystemAppUpdateTools : public AppUpdateTools {
 public:
  bool key_configured() override;
  bool packaged() override;
  std::string running_version() override;
  selfupdate::CheckResult check(const std::optional<selfupdate::UpdateVersion>& running,
                                const std::optional<std::string>& skipped) override;
  selfupdate::DownloadResult download(const selfupdate::UpdateIndex& offer, const std::string& folder,
                                      selfupdate::Watcher& watcher) override;
  std::string register_restart(const std::string& command_line) override;
  void unregister_restart() override;
  std::optional<std::string> start_installer(const std::string& path, const std::vector<std::string>& args,
                                             const std::function<bool(const std::string&)>& check) override;
  std::string updates_folder() override;
  bool clean_updates_folder(const std::string& folder) override;
  bool matches(const std::string& path, const std::string& sha256) override;
};

class FrameAppUpdates : private AppUpdatesHost, private GuiTimers {
 public:
  // `tools` replaces the machine's own (tests); nothing means SystemAppUpdateTools.
  explicit FrameAppUpdates(FrameServices& frame, std::shared_ptr<AppUpdateTools> tools = nullptr);
  ~FrameAppUpdates() override;

  AppUpdates& updates() { return updates_; }

 private:
  // AppUpdatesHost
  void notify(const std::string& text) override;
  void set_status(const std::string& text) override;
  void show_state() override;
  void focus_last() override;
  void focus_input() override;
  void when_loaded(std::function<void()> done) override;
  void in_background(const std::string& name, std::function<std::function<void()>()> work) override;
  void post(std::function<void()> work) override;
  std::function<void(std::function<void()>)> gui_poster() override;
  GuiTimers& timers() override { return *this; }
  double epoch_now() const override;
  std::chrono::year_month_day today() const override;
  selfupdate::RestartWindow restart_window() const override;
  bool resumed_at_launch() const override;
  bool shown() const override;
  bool surface() override;
  void open_decision(const DecisionText& text, std::function<void(AppUpdateDialogView&)> install,
                     std::function<void(AppUpdateDecision)> ended) override;
  // GuiTimers
  int start(int ms, std::function<void()> fire) override;
  void stop(int id) override;
  double now() const override;

  FrameServices& frame_;
  AliveToken alive_;
  std::map<int, std::unique_ptr<wxTimer>> timers_;
  int last_timer_ = 0;
  AppUpdates updates_;
};

}  // namespace vellora::ui
