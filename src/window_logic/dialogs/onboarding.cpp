#include "window_logic/dialogs/onboarding.h"

#include <filesystem>

#include "platform/files.h"
#include "projects/folder_links.h"
#include "projects/project_tools.h"
#include "store/settings.h"
#include "window_logic/dialogs/signin_dialogs.h"

namespace vellora {
namespace {

std::string email_of(const nlohmann::json& status) {
  auto email = status.is_object() ? status.find("email") : status.end();
  return status.is_object() && email != status.end() && email->is_string() ? email->get<std::string>() : "";
}

}  // namespace

bool onboarding_needed() {
  const std::optional<nlohmann::json> settings = read_settings();
  return !value_in(settings, ONBOARDING_COMPLETE) || value_in(settings, PROJECTS_ROOT).empty();
}

void Onboarding::maybe_start() {
  if (running_ || !onboarding_needed()) return;
  running_ = true;
  active = true;
  signed_in_ = false;
  if (read(ONBOARDING_COMPLETE)) {
    host_.post([this] { folder_step(); });
    return;
  }
  // The script policy is left alone here: it is changed only after Claude Code was seen
  // blocked by it, and only on the user's word.
  host_.probe_account([this](const nlohmann::json& status) { sign_in_step(status); });
}

void Onboarding::sign_in_step(const nlohmann::json& status) {
  std::string intro, cancel;
  if (confirms_sign_in(status)) {
    const std::string email = email_of(status);
    intro = "You are signed in" + (email.empty() ? std::string() : " as " + email) +
            ". To switch to a different Claude account, press Continue. Otherwise press Keep this account.";
    cancel = "&Keep this account";
  } else {
    intro =
        "You are not signed in to a Claude account yet. Press Continue to sign in now, or Later to do it from the "
        "Claude menu another time.";
    cancel = "&Later";
  }
  signed_in_ = sign_in("Next, choose where your projects are kept.", intro, cancel) == SIGNED_IN;
  save(ONBOARDING_COMPLETE, true);
  host_.post([this] { folder_step(); });
}

std::string Onboarding::sign_in(const std::string& after_success, const std::string& intro,
                                const std::string& cancel_label) {
  SignInAnswerText answer = host_.sign_in(after_success, intro, cancel_label);
  if (answer.outcome == TERMINAL) {
    if (auto command = host_.login_terminal_command()) {
      open_login_terminal(*command);
    } else {
      host_.notify("Claude Code is not installed on this machine, so no terminal could sign you in.", "Sign in");
    }
  }
  return answer.outcome;
}

void Onboarding::open_login_terminal(const std::string& command) {
  if (host_.open_terminal(command)) {
    host_.notify(
        "A terminal has opened. Follow its prompts to finish signing in, then return to Vellora. If a conversation "
        "was already running, start a new one after you sign in.",
        "Sign in");
  } else {
    host_.notify("Could not open a terminal automatically. Open a terminal yourself and run: " + command, "Sign in");
  }
}

void Onboarding::restart(const std::string& folder) {
  engine_ready = false;
  host_.restart_engine(folder);
}

void Onboarding::folder_step() {
  std::optional<bool> moved = choose_folder();
  // Claude Code starts again under the new sign-in, unless the move already restarted it.
  if (signed_in_ && moved != true && host_.has_engine()) restart(host_.cwd());
  if (!moved) {
    finish();
    return;
  }
  host_.post([this] { features_step(); });
}

std::optional<bool> Onboarding::choose_folder() {
  for (;;) {
    FolderChoice answer = host_.choose_folder();
    std::string folder;
    if (answer.choice == "home") {
      folder = answer.home_folder;
      std::error_code error;
      std::filesystem::create_directories(platform::to_path(folder), error);
      if (error) {
        host_.notify("Could not create the folder " + folder + ": " + error.message(), "Project folder");
        continue;
      }
    } else if (answer.choice == "browse") {
      std::optional<std::string> chosen = host_.browse_folder(FOLDER_CHOOSER_TITLE, host_.home_folder());
      if (!chosen || chosen->empty()) continue;
      folder = *chosen;
    } else {
      return std::nullopt;
    }
    return use_folder(folder, answer.shortcut, answer.pin);
  }
}

bool Onboarding::use_folder(const std::string& folder, bool shortcut, bool pin) {
  auto problems = [this](const folder_links::Problems& p) { host_.links_problems(p); };
  folder_links::set_root(folder, problems);
  folder_links::add_in_background(folder, shortcut, pin, problems);
  const std::string here = host_.cwd();
  const bool on_home = folder_links::same_folder(here, host_.home_folder());
  const bool already_there = folder_links::same_folder(here, folder);
  bool moved = false;
  if (on_home && !already_there && host_.has_engine()) {
    restart(folder);
    moved = true;
  }
  host_.notify(
      "Your project folder is set to " + folder + "." + (moved || already_there ? " You are working there now." : ""),
      "Project folder");
  return moved;
}

void Onboarding::features_step() {
  const auto [launcher, assistant] = host_.background_switches();
  if (auto ticks = host_.choose_features(launcher, assistant)) host_.set_background(ticks->first, ticks->second);
  finish();
}

void Onboarding::finish() {
  running_ = false;
  active = false;
  if (engine_ready) host_.speak_held_welcome();
  host_.run_update_checks();
  host_.set_status("Ready");
}

void Onboarding::on_login_account() {
  const bool in_progress = host_.conversation_in_progress();
  const std::string outcome =
      sign_in(in_progress ? "Start a new conversation, with Control+N, to use this account." : "", "", "Cancel");
  if (outcome == SIGNED_IN && !in_progress && host_.has_engine()) restart(host_.cwd());
  host_.focus_input();
}

}  // namespace vellora
