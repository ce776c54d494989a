// Keeping the user's Claude Code installed and current from a conversation window, apart
// from its widgets: the daily silent check, the check the user asks for with all its
// answers, the installation report, the offer to install Claude Code when it is missing,
// the install's outcomes, and the spoken reassurance every 20 seconds while a slow probe
// runs. The window supplies an UpdatesHost and the probes of Claude Code (ClaudeCodeProbes,
// run on workers). Everything here runs on the GUI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vellora {

inline constexpr const char* CHECK_ITEM = "Check for Claude Code updates";
inline constexpr const char* CHECK_ITEM_MENU = "&Check for Claude Code updates";
inline constexpr const char* INSTALL_REPORT_ITEM_MENU = "Claude Code &installation report";
inline constexpr const char* LAST_UPDATE_CHECK = "last_update_check";
inline constexpr int REASSURANCE_MS = 20000;
inline constexpr double DAILY_CHECK_SECONDS = 86400;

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
  // Updates with the tool that installed it: success and its output.
  virtual std::pair<bool, std::string> update() = 0;
  // Sets the user's script policy to RemoteSigned; true when it worked.
  virtual bool loosen_script_policy() = 0;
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
  // Runs `work` on a worker; the continuation it answers runs on the GUI thread while the
  // window lives.
  virtual void in_background(std::function<std::function<void()>()> work) = 0;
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
};

class ClaudeUpdates {
 public:
  ClaudeUpdates(UpdatesHost& host, ClaudeCodeProbes& probes) : host_(host), probes_(probes) {}

  // The daily check: with an engine, at most once a day for all windows; says something
  // only when a newer version certainly exists.
  void maybe_auto_check();
  // The Claude menu's check.
  void on_check();
  // The Claude menu's installation report.
  void on_install_report();
  // Offers to install Claude Code (the window found none at start).
  void prompt_install();

  // An update or install runs in this window.
  bool updating = false;
  // This window's Claude Code session is stopped for an update.
  bool paused = false;
  bool probe_running() const { return probe_running_; }

 private:
  void start_probe(const std::string& opening, const std::string& status, const std::string& doing);
  void reassure();
  void end_probe();
  void after_check(const CheckFindings& found);
  void no_answer(const std::optional<std::string>& version);
  void policy_report(const std::optional<std::string>& policy);
  void offer_policy_change(const std::optional<std::string>& policy);
  bool offer_update(const std::string& title, const std::string& text);
  void start_update();
  void install();
  void after_install(const InstallFindings& found);

  UpdatesHost& host_;
  ClaudeCodeProbes& probes_;
  bool probe_running_ = false;
  double probe_start_ = 0;
  std::string doing_;
};

// The install failure's manual command, for the user to type into PowerShell.
std::string manual_install_line();

}  // namespace vellora
