// The background process's widgets: the notification-area icon with its menu and
// balloons, the Project Launcher's and the Assistant's windows, and the main loop that
// runs them for as long as the host wants.
#pragma once

#include <memory>
#include <string>

#include <wx/menu.h>
#include <wx/taskbar.h>
#include <wx/weakref.h>

#include "processes/start_switches.h"
#include "processes/window_watch.h"
#include "window_logic/background/background_host.h"

namespace vellora::ui {

class MainFrame;

// The notification-area icon: the program's own icon (or the stock information icon), its
// tooltip, a menu built afresh at each opening, and balloons.
class TrayIcon : public wxTaskBarIcon {
 public:
  explicit TrayIcon(BackgroundHost& host, std::function<void(bool assistant)> show);
  // A balloon with `title` and `text` for ten seconds; a failure is logged.
  void notify(const std::string& title, const std::string& text);
  // The menu as it would open now (the caller owns it).
  wxMenu* CreatePopupMenu() override;

 private:
  void show_first();

  BackgroundHost& host_;
  std::function<void(bool)> show_;
  std::vector<bool> shown_items_;  // what each Show item stands for, as last built
};

class BackgroundWindows : public BackgroundSurface {
 public:
  BackgroundWindows();
  ~BackgroundWindows() override;
  BackgroundHost& host() { return host_; }
  TrayIcon* tray() const { return tray_.get(); }
  MainFrame* launcher() const { return launcher_.get(); }
  MainFrame* assistant() const { return assistant_.get(); }

  bool has_tray() const override { return tray_ != nullptr; }
  void make_tray() override;
  void remove_tray() override;
  bool has_launcher() const override { return launcher_.get() != nullptr; }
  void build_launcher(const std::string& folder) override;
  void close_launcher() override;
  bool has_assistant() const override { return assistant_.get() != nullptr; }
  bool assistant_shown() const override;
  void build_assistant(const std::string& folder) override;
  void show_assistant_window() override;
  void close_assistant() override;
  VoiceTurns* assistant_turns() override;
  bool take_spoken(std::int64_t hwnd, const std::string& text) override;
  void notify(const std::string& title, const std::string& text) override;
  void start_watch() override { watch_.start(); }
  void rearm_watch() override { watch_.rearm(); }
  void stop_watch() override { watch_.stop(); }
  std::vector<int> other_windows() override;
  void end_main_loop() override;
  void post(std::function<void()> work) override;

 private:
  void show(bool assistant);
  // A window of this host in `role`, on `folder`.
  MainFrame* background_window(const std::string& folder, const char* role);

  std::unique_ptr<TrayIcon> tray_;
  wxWeakRef<MainFrame> launcher_;
  wxWeakRef<MainFrame> assistant_;
  WindowWatch watch_;
  BackgroundHost host_;
};

// Runs the background process (the host and its main loop); answers the exit code.
int run_background_app(int argc, char** argv, const StartSwitches& switches);

}  // namespace vellora::ui
