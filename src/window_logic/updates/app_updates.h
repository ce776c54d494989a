// The program's own updates from a conversation window, apart from its widgets: the check
// after the window has opened (when it is due) and the one the user asks for with F12, the
// notice and the decision, the download, the file check and the hand-off to the installer
// within the decision dialog, each stage spoken through that dialog once the screen reader
// has finished the line before, and the report on the first launch after an update. It
// looks by itself but installs only when the user says so. Everything here runs on the GUI
// thread; the check and the download run on workers and post their results back.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selfupdate/download.h"
#include "selfupdate/restart.h"
#include "selfupdate/update_check.h"
#include "window_logic/updates/reader_wait.h"

namespace vellora {

inline constexpr const char* APP_CHECK_ITEM_MENU = "Check for Vellora up&dates";
inline constexpr const char* APP_UPDATE_SPEAKER = "Vellora update";

// The open decision dialog, as the update drives it once Install has been pressed.
class AppUpdateDialogView {
 public:
  virtual ~AppUpdateDialogView() = default;
  // Raises one line on the dialog's own provider, queued behind what the reader says.
  virtual void say(const std::string& sentence) = 0;
  // The bar: pulses for a total of 0, else the whole percentage, at most 100.
  virtual void progress(std::uint64_t received, std::uint64_t total) = 0;
  // After a failure: the button becomes Close and takes focus.
  virtual void offer_close() = 0;
  // Before the closing warning: no control left, focus on the panel.
  virtual void nothing_left_to_do() = 0;
  // Set when the user stops the download; readable on any thread, after the dialog too.
  virtual std::shared_ptr<std::atomic<bool>> cancel_flag() = 0;
};

enum class AppUpdateDecision { install, skip, later };

// What the decision dialog shows.
struct DecisionText {
  std::string title;
  std::string heading;
  std::string body;
};

// The program's own update machinery, each piece replaceable for tests.
class AppUpdateTools {
 public:
  virtual ~AppUpdateTools() = default;
  // The public key is usable, and this is an installed copy (not a run from the source).
  virtual bool key_configured() = 0;
  virtual bool packaged() = 0;
  // The running version's text.
  virtual std::string running_version() = 0;
  // The whole check (a worker).
  virtual selfupdate::CheckResult check(const std::optional<selfupdate::UpdateVersion>& running,
                                        const std::optional<std::string>& skipped) = 0;
  // The download into `folder` (a worker).
  virtual selfupdate::DownloadResult download(const selfupdate::UpdateIndex& offer, const std::string& folder,
                                              selfupdate::Watcher& watcher) = 0;
  // The restart registration; an empty answer when accepted, else the reason.
  virtual std::string register_restart(const std::string& command_line) = 0;
  virtual void unregister_restart() = 0;
  // Starts the installer held from `check` until it has started; the reason when it did not.
  virtual std::optional<std::string> start_installer(const std::string& path, const std::vector<std::string>& args,
                                                     const std::function<bool(const std::string&)>& check) = 0;
  // The updates folder (created) and its cleaning after an update that took.
  virtual std::string updates_folder() = 0;
  virtual bool clean_updates_folder(const std::string& folder) = 0;
  // Whether the installer at `path` still has the hash the offer names.
  virtual bool matches(const std::string& path, const std::string& sha256) = 0;
};

// What the update asks of its window.
class AppUpdatesHost {
 public:
  virtual ~AppUpdatesHost() = default;
  // Writes a line under the update's speaker label and speaks it.
  virtual void notify(const std::string& text) = 0;
  virtual void set_status(const std::string& text) = 0;
  virtual void show_state() = 0;
  virtual void focus_last() = 0;
  virtual void focus_input() = 0;
  // Calls `done` once no conversation is loading (at once when none is).
  virtual void when_loaded(std::function<void()> done) = 0;
  // Runs `work` on a worker named `name`; the continuation it answers runs on the GUI
  // thread while the window lives.
  virtual void in_background(const std::string& name, std::function<std::function<void()>()> work) = 0;
  // Runs `work` on the GUI thread one turn of the event loop later, while the window lives.
  virtual void post(std::function<void()> work) = 0;
  // The same from any thread, at any time: the answer outlives the window (work posted once
  // the window has gone is dropped).
  virtual std::function<void(std::function<void()>)> gui_poster() = 0;
  virtual GuiTimers& timers() = 0;
  // Seconds since the epoch, and today's local date.
  virtual double epoch_now() const = 0;
  virtual std::chrono::year_month_day today() const = 0;
  // The window reopened after an update: its folder and conversation.
  virtual selfupdate::RestartWindow restart_window() const = 0;
  // The window came back in the conversation it was closed in and has not left it.
  virtual bool resumed_at_launch() const = 0;
  virtual bool shown() const = 0;
  // Brings the window to the front; true when it landed there.
  virtual bool surface() = 0;
  // Opens the decision dialog modally: `install` is called with the dialog one turn after
  // Install is pressed (showing its progress view), `ended` when the modal ends.
  virtual void open_decision(const DecisionText& text, std::function<void(AppUpdateDialogView&)> install,
                             std::function<void(AppUpdateDecision)> ended) = 0;
};

class AppUpdates {
 public:
  static constexpr int SETTLE_MS = 4000;
  static constexpr int PROGRESS_AFTER_MS = 500;
  static constexpr double LONGEST_LINE_SECONDS = 20;

  AppUpdates(AppUpdatesHost& host, std::shared_ptr<AppUpdateTools> tools, ReaderListenerOpener listener);
  ~AppUpdates();

  // Once the window has opened (project windows only, and at the end of first-run setup):
  // the launch report, then the check when it is due.
  void maybe_auto_check();
  // The Help menu's item and F12.
  void on_check();
  // As the window closes: timers stopped, waits dropped, results of workers ignored.
  void close();

  bool busy() const { return busy_; }
  const std::optional<selfupdate::UpdateIndex>& offer() const { return offer_; }
  bool dialog_open() const { return dialog_ != nullptr || deciding_; }

 private:
  class Watcher;
  struct StageEntry {
    std::function<void(AppUpdateDialogView&)> action;  // nothing: only a wait
    std::function<void()> follow_up;
  };

  void launch_step();
  void report_outcome_if_just_restarted();
  void asked_check();
  void start_check(bool asked);
  void after_check(bool asked, const selfupdate::CheckResult& result);
  // An answer to a request: written and spoken; the first of a request moves focus there.
  void say(const std::string& sentence);
  void decide(const selfupdate::UpdateIndex& offer);
  void install(const selfupdate::UpdateIndex& offer, AppUpdateDialogView& dialog);
  void after_download(const selfupdate::UpdateIndex& offer, const selfupdate::DownloadResult& result);
  void fail_in_dialog(const std::string& sentence);
  void queue(StageEntry entry);
  void queue_line(const std::string& sentence, std::function<void()> follow_up = nullptr);
  void next_line();
  void commit(const selfupdate::UpdateIndex& offer, const std::string& installer);
  void hand_over(const selfupdate::UpdateIndex& offer, const std::string& installer);
  void start_installer(const selfupdate::UpdateIndex& offer, const std::string& installer);
  bool register_restart();
  std::optional<selfupdate::UpdateVersion> running() const;
  void stop_timer(int& id);

  AppUpdatesHost& host_;
  std::shared_ptr<AppUpdateTools> tools_;
  ReaderWait reader_;
  // Shared with the workers' continuations: false once the window has closed.
  std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
  bool busy_ = false;
  std::optional<selfupdate::UpdateIndex> offer_;
  AppUpdateDialogView* dialog_ = nullptr;
  bool deciding_ = false;
  std::shared_ptr<std::atomic<bool>> cancelled_;
  bool copied_cancel_ = false;
  int launch_timer_ = 0;
  int checking_timer_ = 0;
  std::deque<StageEntry> stages_;
  bool line_waited_on_ = false;
  bool focus_moved_ = true;
};

}  // namespace vellora
