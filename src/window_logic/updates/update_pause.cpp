#include "window_logic/updates/update_pause.h"

#include <algorithm>

#include "text/text_units.h"

namespace vellora::update_pause {
namespace {

const char* const CHECK_AGAIN = "choose Check for Claude Code updates again";

std::string joined_titles(const std::vector<peers::StatusRecord>& answers) {
  std::string titles;
  for (const auto& answer : answers) {
    if (!titles.empty()) titles += "; ";
    titles += answer.title.empty() ? "Vellora" : answer.title;
  }
  return titles;
}

void add_unique(std::vector<int>& pids, const std::vector<int>& more) {
  for (int pid : more) {
    if (std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
  }
}

}  // namespace

Probe probe(UpdateTools& tools, int own_pid) {
  Probe found;
  const auto method = tools.install_method();
  found.pausing = method == "winget" || method == "npm";
  if (!found.pausing) return found;
  std::vector<int> owners{own_pid};
  for (int pid : tools.find_peers()) {
    auto answer = tools.peer_status(pid);
    if (!answer || answer->pid == 0) continue;
    owners.push_back(answer->pid);
    found.answers.push_back(std::move(*answer));
  }
  found.outside = tools.other_claude_count(owners);
  return found;
}

Decision decide(const Probe& probe, bool sibling_updating) {
  Decision decision;
  const bool other_updating =
      std::any_of(probe.answers.begin(), probe.answers.end(), [](const auto& a) { return a.updating; });
  if (other_updating || sibling_updating) {
    decision.kind = Decision::Kind::refuse;
    decision.title = "Update already running";
    decision.text = std::string("Another Vellora window is already updating Claude. Wait for it to finish, then ") +
                    CHECK_AGAIN + " if you still need to.";
    return decision;
  }
  if (probe.outside > 0) {
    decision.kind = Decision::Kind::refuse;
    decision.title = "Close other Claude sessions first";
    decision.text = (probe.outside == 1
                         ? std::string("1 Claude process that Vellora cannot pause is running")
                         : std::to_string(probe.outside) + " Claude processes that Vellora cannot pause are running") +
                    ", and Windows will not let the update replace files that are in use.\n\nThis is usually "
                    "'claude' running in a terminal, or a Vellora window that is not responding. Close it, then " +
                    CHECK_AGAIN + ".";
    return decision;
  }
  for (const auto& answer : probe.answers) decision.to_pause.push_back(answer.pid);
  std::vector<peers::StatusRecord> busy;
  std::copy_if(probe.answers.begin(), probe.answers.end(), std::back_inserter(busy),
               [](const auto& a) { return a.busy; });
  if (!busy.empty()) {
    decision.kind = Decision::Kind::ask;
    decision.title = "Claude is still working";
    const std::string titles = joined_titles(busy);
    decision.text = (busy.size() == 1 ? "Claude is still working in another Vellora window: " + titles + "."
                                      : "Claude is still working in " + std::to_string(busy.size()) +
                                            " other Vellora windows: " + titles + ".") +
                    "\n\nUpdating stops that reply part way. The conversation is kept and carries on after the "
                    "update.";
  }
  return decision;
}

std::string running_text(bool pausing) {
  return pausing ? "Installing the Claude update now. This can take a few minutes.\n\nThe conversation is paused and "
                   "will continue when the update finishes."
                 : "Checking for a Claude Code update, and installing one if there is one. This can take a few "
                   "minutes.\n\nYour conversation is not affected.";
}

Outcome outcome_text(bool ok, const std::string& output, const std::optional<std::string>& before,
                     const std::optional<std::string>& after, bool interrupted, bool access_denied) {
  if (ok && before && after && *before == *after) {
    return {true, "Claude Code is already up to date, version " + *after + ".\n\nNothing was changed.", ""};
  }
  if (ok) {
    std::string message = before && after ? "Claude Code updated from " + *before + " to " + *after + "."
                                          : "Claude Code is now version " + after.value_or("unknown") + ".";
    message += interrupted ? "\n\nYour conversation has been restored, so you can carry on where you left off."
                           : "\n\nThis conversation carries on with the previous version. The new one is used the "
                             "next time you start Vellora.";
    return {true, message, ""};
  }
  std::string message = access_denied ? "The update could not replace Claude because a Claude process was still "
                                        "using the file. Close any 'claude' running in a terminal, and any Vellora "
                                        "window that is not responding, then try again."
                                      : "If another Claude session is open (including a terminal), close it and try "
                                        "again.";
  const std::string details(chat::last_code_points(chat::trim(output), 1000));
  if (details.empty()) return {false, message, ""};
  message += "\n\nPress Copy result for the technical details, which are worth including if you report this.";
  return {false, message, "Details:\n" + details};
}

Outcome run_work(UpdateTools& tools, const std::vector<int>& to_pause, const std::vector<int>& own_pids, bool pausing,
                 const Limits& limits) {
  std::vector<std::unique_ptr<HeldPause>> held;
  // Every pause held is let go of on the way out, whatever happened.
  struct ResumeAll {
    std::vector<std::unique_ptr<HeldPause>>& held;
    ~ResumeAll() {
      for (auto& pause : held) {
        try {
          pause->resume();
        } catch (...) {
          // The connection ends with the object: the other process resumes by itself.
        }
      }
    }
  } resume_all{held};

  std::vector<int> pids = own_pids;
  for (int pid : to_pause) {
    auto pause = tools.pause_peer(pid);
    if (!pause) {
      return {false,
              "Another Vellora window did not pause its Claude session, so the update was not run and nothing was "
              "changed.\n\nClose that window, then choose Check for Claude Code updates again.",
              ""};
    }
    add_unique(pids, pause->pids);
    held.push_back(std::move(pause));
  }

  if (!pids.empty()) {
    const auto alive = tools.wait_for_exit(pids, limits.exit_wait);
    if (!alive.empty()) {
      tools.terminate(alive);
      tools.wait_for_exit(alive, limits.after_kill);
    }
  } else if (pausing) {
    tools.sleep(limits.idle);
  }

  const auto before = tools.installed_version();
  const auto [ok, output] = tools.update();
  tools.forget_detection();
  const auto after = tools.installed_version();
  return outcome_text(ok, output, before, after, pausing, !ok && tools.is_access_denied(output));
}

}  // namespace vellora::update_pause
