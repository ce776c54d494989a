// Keeping the user's Claude Code installed and current from a conversation window, apart
// from its widgets: the daily silent check, the check the user asks for with all its
// answers, the installation report, the offer to install Claude Code when it is missing,
// the install's outcomes, the spoken reassurance every 20 seconds while a slow probe runs,
// and the update itself with every other window paused: this window's answers to the peer
// pipe's status, pause and resume, and the pause of its sibling windows in this process.
// The window supplies an UpdatesHost, the probes of Claude Code (ClaudeCodeProbes, run on
// workers) and the update's tools (UpdateTools). Everything here runs on the GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "processes/peers.h"
#include "store/setting.h"
#include "window_logic/updates/update_pause.h"

namespace vellora {

inline constexpr const char* CHECK_ITEM = "Check for Claude Code updates";
inline constexpr const char* CHECK_ITEM_MENU = "&Check for Claude Code updates";
inline constexpr const char* INSTALL_REPORT_ITEM_MENU = "Claude Code &installation report";
inline const Setting<double> LAST_UPDATE_CHECK{"last_update_check", 0};
inline constexpr int REASSURANCE_MS = 20000;
inline constexpr double DAILY_CHECK_SECONDS = 86400;
// What a window paused for another window's update writes as it starts again: when the
// update has finished, and when the pause came too late to be waited for.
inline constexpr const char* UPDATE_FINISHED_NOTICE = "The Claude update has finished. Claude is starting again.";
inline constexpr const char* PAUSE_TOO_LATE_NOTICE = "Claude is starting again.";
inline constexpr const char* PAUSE_EXPIRED_NOTICE =
    "The Claude update in another window is taking too long, so this conversation carries on. Claude is starting "
    "again.";

// What a check found out, on its worker.
struct CheckFindings {
  bool failed = false;             // the check raised: no answer
  bool blocked_by_policy = false;  // Claude Code is on the path but the script policy stops it
  // The script policy when it blocks and may be loosened (Restricted or Undefined).
  std::optional<std::string> policy;
  std::optional<std::string> installed;
  std::optional<std::string> method;  // "native", "winget", "npm", "other"
  std::string status = "unknown";     // "available", "current", "self_updating", "unknown"
  std::optional<std::string> latest;
};

// What an install did, on its worker.
struct InstallFindings {
  bool success = false;
  std::string output;
  bool blocked_by_policy = false;
  std::optional<std::string> policy;
  // Claude Code's version when it is usable from this process now (empty when unreadable).
  std::optional<std::string> version;
};

// The probes of Claude Code; each blocks and runs on a worker.
class ClaudeCodeProbes {
 public:
  virtual ~ClaudeCodeProbes() = default;
  // The installed version, the script policy when it blocks, the method and the check.
  virtual CheckFindings check() = 0;
  // The installed version and the check only, for the daily check.
  virtual CheckFindings quick_check() = 0;
  virtual InstallFindings install() = 0;
  virtual std::string installation_report() = 0;
  // Sets the user's script policy to RemoteSigned; true when it worked.
  virtual bool loosen_script_policy() = 0;
};

// Another window of this process, as the update pauses it directly (the peer pipe lists
// other processes only).
class SiblingWindow {
 public:
  virtual ~SiblingWindow() = default;
  virtual bool updating() const = 0;
  // Pauses its Claude Code for this window's update: true when it paused.
  virtual bool pause_as_sibling() = 0;
  virtual void end_sibling_pause() = 0;
};

// What the keeper asks of its window.
class UpdatesHost {
 public:
  virtual ~UpdatesHost() = default;
  virtual bool has_engine() const = 0;
  // Writes a line under a speaker label and speaks it.
  virtual void notify(const std::string& text, const std::string& speaker) = 0;
  // Speaks without writing into the conversation.
  virtual void announce(const std::string& text) = 0;
  virtual void set_status(const std::string& text) = 0;
  // The state field back to "Working" or "Ready".
  virtual void show_state() = 0;
  virtual void focus_last() = 0;
  virtual void focus_input() = 0;
  virtual void show_welcome() = 0;
  virtual void build_engine() = 0;
  // The window's first-run setup: owed, marked under way, started.
  virtual bool onboarding_needed() const = 0;
  virtual void set_onboarding_active(bool active) = 0;
  virtual void start_onboarding() = 0;
  // Runs `work` on a worker named `name`; the continuation it answers runs on the GUI thread
  // while the window lives. When `work` throws, `failed` runs there instead, with the
  // exception's words.
  virtual void in_background(const std::string& name, std::function<std::function<void()>()> work,
                             std::function<void(const std::string& why)> failed) = 0;
  // Runs `fire` once after `ms` milliseconds, replacing any timer not yet fired.
  virtual void start_timer(int ms, std::function<void()> fire) = 0;
  // Monotonic seconds, and seconds since the epoch.
  virtual double monotonic_now() const = 0;
  virtual double epoch_now() const = 0;
  // A question with two buttons: true for the first.
  virtual bool ask(const std::string& title, const std::string& text, const std::string& yes,
                   const std::string& no) = 0;
  // A message with OK; `error` picks the error icon, else the information icon.
  virtual void message(const std::string& title, const std::string& text, bool error) = 0;
  // A message with OK and the warning icon.
  virtual void warn(const std::string& title, const std::string& text) = 0;

  // For the update with the other windows paused:
  // the window's title, whether its engine is in a turn, and its conversation's id;
  virtual std::string title() const = 0;
  virtual bool engine_busy() const = 0;
  virtual std::optional<std::string> session_id() const = 0;
  // Remote Control told that the engine is paused, the engine shut down and forgotten;
  virtual void stop_engine_for_update() = 0;
  // a new engine resuming `session` (a fresh conversation when nothing);
  virtual void resume_engine(const std::optional<std::string>& session) = 0;
  // the other windows of this process;
  virtual std::vector<std::shared_ptr<SiblingWindow>> siblings() = 0;
  // runs `work` behind the update's stage dialogs (its worker thread), until the user has
  // closed the result.
  virtual void run_update(std::function<update_pause::Outcome()> work, const std::string& running_text) = 0;
};

class ClaudeUpdates {
 public:
  ClaudeUpdates(UpdatesHost& host, ClaudeCodeProbes& probes, std::shared_ptr<UpdateTools> tools)
      : host_(host), probes_(probes), tools_(std::move(tools)) {}

  // The daily check: with an engine, at most once a day for all windows; says something
  // only when a newer version certainly exists.
  void maybe_auto_check();
  // The Claude menu's check.
  void on_check();
  // The Claude menu's installation report.
  void on_install_report();
  // Offers to install Claude Code (the window found none at start).
  void prompt_install();
  // Updates Claude Code, pausing every other window first when the install is replaced in
  // place; nothing while `updating`.
  void start_update();

  // This window's answers to the peer pipe, run on the GUI thread (the pipe's threads wait
  // for them within their bounds). The status record; a pause for another window's update
  // (not paused while this one is updating); its end, writing `notice`.
  peers::StatusRecord status_record() const;
  peers::PauseRecord pause_for_another();
  void end_pause_for_another(const std::string& notice);
  // The same for a sibling window of this process.
  bool pause_as_sibling() { return pause_for_another().paused; }
  void end_sibling_pause();

  // How long the update's work waits for sessions to end (tests shorten it).
  update_pause::Limits limits;

  // An update or install runs in this window, or it is paused for another window's update.
  bool updating = false;
  // This window's Claude Code session is stopped for an update.
  bool paused = false;
  bool probe_running() const { return probe_running_; }

 private:
  void start_probe(const std::string& opening, const std::string& status, const std::string& doing);
  void reassure();
  void end_probe();
  // Work in the background failed where it has no answer of its own: a probe under way
  // ends, and the user is told.
  void went_wrong(const std::string& why);
  void after_check(const CheckFindings& found);
  void no_answer(const std::optional<std::string>& version);
  void policy_report(const std::optional<std::string>& policy);
  void offer_policy_change(const std::optional<std::string>& policy);
  bool offer_update(const std::string& title, const std::string& text);
  void install();
  void after_install(const InstallFindings& found);
  void after_probe(const update_pause::Probe& probe);
  void run(const update_pause::Probe& probe, const std::vector<int>& to_pause);
  // Ends an update that stopped before running: nothing was paused.
  void stop_before_running();
  // This window's own Claude Code: stopped (answering its process ids) and started again.
  std::vector<int> pause_own();
  void start_again(const std::optional<std::string>& notice);

  UpdatesHost& host_;
  ClaudeCodeProbes& probes_;
  std::shared_ptr<UpdateTools> tools_;
  bool paused_by_other_ = false;
  std::optional<std::string> resume_session_;
  bool had_engine_ = false;
  bool probe_running_ = false;
  double probe_start_ = 0;
  std::string doing_;
};

// The install failure's manual command, for the user to type into PowerShell.
std::string manual_install_line();

}  // namespace vellora
