// First-run setup of a project window, apart from its widgets: offer the sign-in (once),
// have the user choose a projects folder (until one is set), then offer the optional
// background features; and the Claude menu's "Log in or change account". The window
// supplies an OnboardingHost: its dialogs, its engine and its notices. Runs on the GUI
// thread; only the account probe runs on a worker, through the host.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/setting.h"

namespace vellora {

inline const Setting<bool> ONBOARDING_COMPLETE{"onboarding_complete", false};
// What the terminal runs after Claude Code's own program (resolved and quoted by the host).
inline constexpr const char* LOGIN_TERMINAL_ARGS = "--ax-screen-reader /login";
inline constexpr const char* FOLDER_CHOOSER_TITLE = "Choose or create your Claude project folder";

// Setup is owed until the sign-in was offered once and a projects folder is set (whether
// that folder still exists plays no part).
bool onboarding_needed();

// What the sign-in answered: its outcome word ("signed in", "terminal", "cancelled",
// "failed") and, signed in, Claude Code's account record.
struct SignInAnswerText {
  std::string outcome;
  std::optional<nlohmann::json> account;
};

// What the projects folder chooser answered.
struct FolderChoice {
  std::string choice;  // "home", "browse" or "closed"
  std::string home_folder;
  bool shortcut = false;
  bool pin = false;
};

// What setup asks of its window.
class OnboardingHost {
 public:
  virtual ~OnboardingHost() = default;
  // The window's folder, the user's home folder, and whether it has an engine.
  virtual std::string cwd() const = 0;
  virtual std::string home_folder() const = 0;
  virtual bool has_engine() const = 0;
  // A conversation, a running turn or queued prompts that a restart would throw away.
  virtual bool conversation_in_progress() const = 0;
  // Starts the window's conversation again, in `folder` (the window moves there).
  virtual void restart_engine(const std::string& folder) = 0;
  virtual void notify(const std::string& text, const std::string& speaker) = 0;
  virtual void set_status(const std::string& text) = 0;
  virtual void focus_input() = 0;
  virtual void speak_held_welcome() = 0;
  // Claude Code's daily check and the program's own update check.
  virtual void run_update_checks() = 0;
  // The Project Launcher and Voice Assistant switches, and changing them with a notice.
  virtual std::pair<bool, bool> background_switches() const = 0;
  virtual void set_background(bool launcher_on, bool assistant_on) = 0;
  // Failure sentences of the folder links, from any thread.
  virtual void links_problems(const std::vector<std::string>& problems) = 0;
  // Reads Claude Code's account status on a worker; `done` runs on the GUI thread while the
  // window lives.
  virtual void probe_account(std::function<void(const nlohmann::json&)> done) = 0;
  // Runs `work` later on the GUI thread while the window lives.
  virtual void post(std::function<void()> work) = 0;
  // The modal steps.
  virtual SignInAnswerText sign_in(const std::string& after_success, const std::string& intro,
                                   const std::string& cancel_label) = 0;
  virtual FolderChoice choose_folder() = 0;
  virtual std::optional<std::string> browse_folder(const std::string& title, const std::string& start) = 0;
  virtual std::optional<std::pair<bool, bool>> choose_features(bool launcher_on, bool assistant_on) = 0;
  // The command line that signs in by hand: Claude Code's own program, resolved and quoted,
  // then LOGIN_TERMINAL_ARGS; nothing when Claude Code is not found.
  virtual std::optional<std::string> login_terminal_command() = 0;
  virtual bool open_terminal(const std::string& command) = 0;
};

class Onboarding {
 public:
  explicit Onboarding(OnboardingHost& host) : host_(host) {}

  // Runs whichever steps are still owed; nothing when none are.
  void maybe_start();
  // The Claude menu's "Log in or change account...".
  void on_login_account();
  // Opens the terminal fallback with `command` and tells the user.
  void open_login_terminal(const std::string& command);

  // Setup is under way: the window holds its welcome and its update checks.
  bool active = false;
  // The window's engine has reported ready since it was last restarted here.
  bool engine_ready = false;

 private:
  void sign_in_step(const nlohmann::json& status);
  void folder_step();
  // True: the window moved there; false: it stayed; nothing: the dialog was closed.
  std::optional<bool> choose_folder();
  bool use_folder(const std::string& folder, bool shortcut, bool pin);
  void features_step();
  void finish();
  std::string sign_in(const std::string& after_success, const std::string& intro, const std::string& cancel_label);
  void restart(const std::string& folder);

  OnboardingHost& host_;
  bool running_ = false;
  bool signed_in_ = false;
};

}  // namespace vellora
