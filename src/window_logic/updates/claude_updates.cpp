#include "window_logic/updates/claude_updates.h"

#include <cmath>

#include "platform/process_info.h"
#include "store/settings.h"
#include "text/text_trim.h"
#include "text/text_units.h"

namespace vellora {
namespace {

const char* const SYSTEM = "System";
const char* const UPDATE_NOW = "&Update now";
const char* const NOT_NOW = "&Not now";
const char* const PAUSED_FOR_OTHER =
    "Claude is paused while another Vellora window installs a Claude update. This conversation carries on when the "
    "update finishes, and anything you type meanwhile is sent then.";

}  // namespace

std::string manual_install_line() { return "winget install --id Anthropic.ClaudeCode -e"; }

void ClaudeUpdates::maybe_auto_check() {
  if (!host_.has_engine()) return;
  const double now = host_.epoch_now();
  if (now - read(LAST_UPDATE_CHECK) < DAILY_CHECK_SECONDS) return;
  host_.in_background(
      "claude-updates",
      [this, now]() -> std::function<void()> {
        CheckFindings found;
        try {
          found = probes_.quick_check();
        } catch (...) {
          found.failed = true;
        }
        save(LAST_UPDATE_CHECK, static_cast<long long>(now));
        if (found.failed || !found.installed || found.status != "available") return {};
        return [this, found] {
          if (updating) return;
          host_.notify("A Claude update is available. Installed " + *found.installed + ", latest " +
                           found.latest.value_or("") + ". To install it, choose " + CHECK_ITEM +
                           " from the Claude menu.",
                       SYSTEM);
        };
      },
      [this](const std::string& why) { went_wrong(why); });
}

void ClaudeUpdates::start_probe(const std::string& opening, const std::string& status, const std::string& doing) {
  host_.notify(opening, SYSTEM);
  host_.focus_last();
  host_.set_status(status);
  doing_ = doing;
  probe_start_ = host_.monotonic_now();
  probe_running_ = true;
  host_.start_timer(REASSURANCE_MS, [this] { reassure(); });
}

void ClaudeUpdates::reassure() {
  if (!probe_running_) return;
  const long seconds = static_cast<long>(std::floor(host_.monotonic_now() - probe_start_));
  host_.announce("Still " + doing_ + ". " + std::to_string(seconds) + " seconds so far.");
  host_.start_timer(REASSURANCE_MS, [this] { reassure(); });
}

void ClaudeUpdates::end_probe() {
  probe_running_ = false;
  host_.show_state();
}

void ClaudeUpdates::went_wrong(const std::string& why) {
  if (probe_running_) end_probe();
  host_.notify("Something went wrong in the background: " + why, SYSTEM);
}

void ClaudeUpdates::on_check() {
  if (updating) return;
  start_probe("Checking for updates. This can take a couple of minutes, and nothing happens visibly while it runs.",
              "Checking for Claude updates...", "checking");
  host_.in_background(
      "claude-updates",
      [this]() -> std::function<void()> {
        CheckFindings found = probes_.check();
        return [this, found] { after_check(found); };
      },
      [this](const std::string&) {
        CheckFindings found;
        found.failed = true;
        after_check(found);
      });
}

void ClaudeUpdates::after_check(const CheckFindings& found) {
  end_probe();
  if (found.blocked_by_policy) {
    policy_report(found.policy);
    return;
  }
  if (found.failed) {
    no_answer(std::nullopt);
    return;
  }
  if (!found.installed) {
    host_.notify("Claude Code does not appear to be installed on this PC.", SYSTEM);
    prompt_install();
    return;
  }
  const std::string current = *found.installed;
  if (found.method == std::optional<std::string>("native")) {
    // Such an install updates itself; its own update command runs at once.
    start_update();
    return;
  }
  if (found.status == "unknown") {
    no_answer(current);
    return;
  }
  if (found.status != "available") {
    host_.notify("Claude is up to date, version " + current + ".", SYSTEM);
    host_.focus_input();
    return;
  }
  const std::string text = "An update is available.\n\nInstalled: " + current +
                           "\nLatest: " + found.latest.value_or("") +
                           "\n\nInstall it now? Your conversation is preserved and will continue automatically "
                           "when the update finishes.";
  if (!offer_update("Install Claude update?", text)) {
    host_.notify("Update postponed. You are still on version " + current + ".", SYSTEM);
    host_.focus_input();
  }
}

void ClaudeUpdates::no_answer(const std::optional<std::string>& version) {
  std::string text = "Vellora could not find out whether a Claude update is available.";
  if (version) text += " You are on version " + *version + ".";
  text +=
      "\n\nThis usually means the check timed out, or the tool that installed Claude Code is not available on this "
      "PC. It does NOT mean you are up to date.\n\nUpdate Claude Code now anyway?";
  if (!offer_update("Could not check for updates", text)) host_.focus_input();
}

void ClaudeUpdates::policy_report(const std::optional<std::string>& policy) {
  host_.notify(
      "Claude Code is installed but Windows is blocking it.\n\nPowerShell's execution policy is preventing Claude "
      "Code from running. To fix this, open PowerShell and run:\n\nSet-ExecutionPolicy -ExecutionPolicy RemoteSigned "
      "-Scope CurrentUser\n\nThen restart Vellora.",
      SYSTEM);
  offer_policy_change(policy);
}

void ClaudeUpdates::offer_policy_change(const std::optional<std::string>& policy) {
  // Only a policy nobody chose is loosened, and only on the user's word.
  if (!policy) return;
  if (!host_.ask("Allow PowerShell scripts?",
                 "PowerShell's execution policy for your account is " + *policy +
                     ", which stops Claude Code from running.\n\nChange it to RemoteSigned for your account only? "
                     "Scripts from the internet then still need a signature.",
                 "&Change it", "&Leave it"))
    return;
  host_.in_background(
      "claude-updates",
      [this]() -> std::function<void()> {
        const bool done = probes_.loosen_script_policy();
        return [this, done] {
          host_.notify(done ? "PowerShell's execution policy for your account is now RemoteSigned. Restart Vellora to "
                              "use Claude Code."
                            : "PowerShell's execution policy could not be changed. An administrator may have set it.",
                       SYSTEM);
        };
      },
      [this](const std::string& why) { went_wrong(why); });
}

bool ClaudeUpdates::offer_update(const std::string& title, const std::string& text) {
  if (!host_.ask(title, text, UPDATE_NOW, NOT_NOW)) return false;
  start_update();
  return true;
}

void ClaudeUpdates::start_update() {
  if (updating) return;
  updating = true;
  host_.set_status("Getting ready to update Claude...");
  host_.announce("Getting ready to update Claude.");
  // The install method costs about a second on first use, each other process may take
  // seconds to answer, and a process snapshot is taken: none of it on the GUI thread.
  host_.in_background(
      "update-probe",
      [this, tools = tools_]() -> std::function<void()> {
        auto found = update_pause::probe(*tools, static_cast<int>(platform::current_process_id()));
        return [this, found] { after_probe(found); };
      },
      [this](const std::string& why) {
        host_.warn("Update not run", "Claude could not be updated: " + why);
        stop_before_running();
      });
}

void ClaudeUpdates::stop_before_running() {
  host_.show_state();
  updating = false;
  host_.focus_input();
}

void ClaudeUpdates::after_probe(const update_pause::Probe& probe) {
  std::vector<int> to_pause;
  if (probe.pausing) {
    bool sibling_updating = false;
    for (const auto& sibling : host_.siblings()) sibling_updating = sibling_updating || sibling->updating();
    const auto decision = update_pause::decide(probe, sibling_updating);
    if (decision.kind == update_pause::Decision::Kind::refuse) {
      host_.warn(decision.title, decision.text);
      stop_before_running();
      return;
    }
    if (decision.kind == update_pause::Decision::Kind::ask &&
        !host_.ask(decision.title, decision.text, UPDATE_NOW, NOT_NOW)) {
      stop_before_running();
      return;
    }
    to_pause = decision.to_pause;
  }
  run(probe, to_pause);
}

void ClaudeUpdates::run(const update_pause::Probe& probe, const std::vector<int>& to_pause) {
  const bool pausing = probe.pausing;
  std::vector<int> own;
  std::vector<std::shared_ptr<SiblingWindow>> paused_siblings;
  if (pausing) {
    own = pause_own();
    for (const auto& sibling : host_.siblings()) {
      if (sibling->pause_as_sibling()) paused_siblings.push_back(sibling);
    }
  }
  host_.set_status("Updating Claude...");
  host_.run_update([tools = tools_, to_pause, own, pausing,
                    limits = limits] { return update_pause::run_work(*tools, to_pause, own, pausing, limits); },
                   update_pause::running_text(pausing));
  host_.show_state();
  if (pausing) start_again(std::nullopt);
  for (const auto& sibling : paused_siblings) sibling->end_sibling_pause();
  updating = false;
  host_.focus_input();
}

std::vector<int> ClaudeUpdates::pause_own() {
  // Named before anything is shut down, so that they are exactly this process's own, its
  // sibling windows' included.
  std::vector<int> pids = tools_->own_claude_pids();
  paused = true;
  resume_session_ = host_.session_id();
  had_engine_ = host_.has_engine();
  // Prompts typed meanwhile wait in the window's send queue.
  if (had_engine_) host_.stop_engine_for_update();
  return pids;
}

void ClaudeUpdates::start_again(const std::optional<std::string>& notice) {
  if (!paused) return;
  paused = false;
  if (notice) host_.notify(*notice, SYSTEM);
  if (had_engine_) {
    host_.resume_engine(resume_session_);
    host_.set_status("Starting Claude...");
  } else {
    // No engine to start: the pause's own status must not stay behind.
    host_.show_state();
  }
}

peers::StatusRecord ClaudeUpdates::status_record() const {
  return {static_cast<int>(platform::current_process_id()), host_.title(), host_.engine_busy(), updating};
}

peers::PauseRecord ClaudeUpdates::pause_for_another() {
  if (updating) return {};
  updating = true;
  paused_by_other_ = true;
  auto pids = pause_own();
  host_.set_status("Paused for a Claude update");
  host_.notify(PAUSED_FOR_OTHER, SYSTEM);
  return {true, std::move(pids)};
}

void ClaudeUpdates::end_pause_for_another(const std::string& notice) {
  if (!paused_by_other_) return;
  paused_by_other_ = false;
  updating = false;
  start_again(notice);
}

void ClaudeUpdates::end_sibling_pause() { end_pause_for_another(UPDATE_FINISHED_NOTICE); }

void ClaudeUpdates::on_install_report() {
  start_probe(
      "Gathering the installation report. This can take a couple of minutes, and nothing happens visibly while it "
      "runs.",
      "Checking the Claude Code install...", "checking");
  const auto tell = [this](const std::string& report) {
    end_probe();
    host_.notify(report, SYSTEM);
  };
  host_.in_background(
      "claude-updates",
      [this, tell]() -> std::function<void()> {
        std::string report = probes_.installation_report();
        return [tell, report] { tell(report); };
      },
      [tell](const std::string& why) { tell("The installation report could not be built: " + why); });
}

void ClaudeUpdates::prompt_install() {
  if (updating) return;
  const bool yes = host_.ask("Install Claude Code?",
                             "Claude Code is not installed on this PC. This app is a front-end for Claude Code and "
                             "needs it to run.\n\nInstall Claude Code now? It downloads directly from Anthropic, needs "
                             "no other software, and can take a few minutes.",
                             "&Install", NOT_NOW);
  if (!yes) {
    host_.notify(std::string("Claude Code is not installed, so this window can't start a conversation yet. When you "
                             "are ready, open the Claude menu and choose ") +
                     CHECK_ITEM + " to install it.",
                 "Not installed");
    host_.focus_input();
    return;
  }
  install();
}

void ClaudeUpdates::install() {
  if (updating) return;
  updating = true;
  start_probe("Installing Claude Code now. This can take a few minutes. I'll let you know when it is ready.",
              "Installing Claude Code...", "installing");
  host_.in_background(
      "claude-updates",
      [this]() -> std::function<void()> {
        InstallFindings found = probes_.install();
        return [this, found] { after_install(found); };
      },
      [this](const std::string& why) {
        InstallFindings found;
        found.output = why;
        after_install(found);
      });
}

void ClaudeUpdates::after_install(const InstallFindings& found) {
  updating = false;
  probe_running_ = false;
  if (found.success && found.version) {
    host_.show_welcome();
    host_.set_onboarding_active(host_.onboarding_needed());
    host_.build_engine();
    host_.set_status("Starting Claude...");
    host_.message("Claude installed",
                  found.version->empty() ? "Claude Code is installed. Starting it now."
                                         : "Claude Code " + *found.version +
                                               " is installed. Starting it now, you can begin as soon as it is ready.",
                  false);
    host_.focus_input();
    if (host_.has_engine() && host_.onboarding_needed()) host_.start_onboarding();
    return;
  }
  if (found.success) {
    host_.set_status("Restart required");
    host_.message("Restart required",
                  "Claude Code was installed, but this app needs to be restarted to use it. Please close and reopen "
                  "the app.",
                  false);
    host_.focus_input();
    return;
  }
  host_.set_status("Install failed");
  const std::string failure =
      "Claude Code could not be installed automatically. You can install it yourself by opening PowerShell and "
      "running:\n\n" +
      manual_install_line() + "\n\nthen reopen this app.\n\nDetails: " +
      std::string(chat::last_code_points(trim_white_space(found.output), 400));
  // Written and said in the conversation too, below the line that said the install began.
  host_.notify(failure, "Install failed");
  host_.message("Install failed", failure, true);
  host_.focus_input();
  if (found.blocked_by_policy) offer_policy_change(found.policy);
}

}  // namespace vellora
