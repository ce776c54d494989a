// A Claude Code update with every other window paused, apart from any window: which
// windows to pause and what to tell the user when they cannot be, the update's own work
// (pausing other processes over the peer pipe, waiting for their Claude Code to end,
// running the update tool, resuming every pause it holds), and the words of its result.
// The machine is reached through UpdateTools, so all of it runs over scripted tools too.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "processes/peers.h"

namespace vellora {

// The pause of another process, held open until `resume` (or until it is destroyed: the
// other process then resumes by itself, since the connection breaks).
class HeldPause {
 public:
  virtual ~HeldPause() = default;
  // Tells the paused process that the update has finished, and lets go of it.
  virtual void resume() = 0;
  // The Claude Code process ids the paused process named.
  std::vector<int> pids;
};

// What the update asks of the machine: the peer pipe, Claude Code's processes and the tool
// that installed it. Every call blocks; none runs on the GUI thread.
class UpdateTools {
 public:
  virtual ~UpdateTools() = default;
  // "native", "winget", "npm", "other", or nothing when Claude Code is not found.
  virtual std::optional<std::string> install_method() = 0;
  // The ids of this user's other processes of the program.
  virtual std::vector<int> find_peers() = 0;
  // A process's status (pid 0 when it answered for no window), or nothing without an answer.
  virtual std::optional<peers::StatusRecord> peer_status(int pid) = 0;
  // Pauses a process: its held pause, or nothing when it refused or did not answer.
  virtual std::unique_ptr<HeldPause> pause_peer(int pid) = 0;
  // The Claude Code processes in this process's tree.
  virtual std::vector<int> own_claude_pids() = 0;
  // How many Claude Code processes run outside the trees of all `owners`.
  virtual int other_claude_count(const std::vector<int>& owners) = 0;
  // Waits until none of `pids` runs, at most `limit`; the ids still running.
  virtual std::vector<int> wait_for_exit(const std::vector<int>& pids, std::chrono::milliseconds limit) = 0;
  // Ends each of `pids` that is still a Claude Code process.
  virtual void terminate(const std::vector<int>& pids) = 0;
  virtual void sleep(std::chrono::milliseconds length) = 0;
  // The installed version, or nothing when it cannot be read.
  virtual std::optional<std::string> installed_version() = 0;
  // Runs the update with the tool that installed Claude Code: success and its output.
  virtual std::pair<bool, std::string> update() = 0;
  virtual void forget_detection() = 0;
  // Whether the tool's output says a file it had to replace was in use.
  virtual bool is_access_denied(const std::string& output) = 0;
};

namespace update_pause {

// What the probe found before the decision.
struct Probe {
  // The install is replaced in place (winget or npm), so every session must stop first.
  bool pausing = false;
  // The answers of the other processes that answered for a window.
  std::vector<peers::StatusRecord> answers;
  // Claude Code processes outside this process and every one that answered.
  int outside = 0;
};

// Looks at the install and the other processes (on a worker).
Probe probe(UpdateTools& tools, int own_pid);

// What to do once the probe is in.
struct Decision {
  enum class Kind { go, refuse, ask };
  Kind kind = Kind::go;
  // The warning (refuse) or the question (ask).
  std::string title;
  std::string text;
  // The processes to pause, in order.
  std::vector<int> to_pause;
};

// The first rule that applies: another update running, Claude Code that cannot be paused,
// a busy window to ask about, or go. `sibling_updating`: another window of this process
// is updating.
Decision decide(const Probe& probe, bool sibling_updating);

// The text the stage dialog shows while the update runs.
std::string running_text(bool pausing);

// The result dialog's message and details.
struct Outcome {
  bool ok = false;
  std::string message;
  std::string details;
};

Outcome outcome_text(bool ok, const std::string& output, const std::optional<std::string>& before,
                     const std::optional<std::string>& after, bool interrupted, bool access_denied);

// How long the work waits for Claude Code processes to end.
struct Limits {
  std::chrono::milliseconds exit_wait{10000};
  std::chrono::milliseconds after_kill{5000};
  // With nothing to wait for, the pause that lets the sessions let go of their files.
  std::chrono::milliseconds idle{1500};
};

// The update's work, on the stage dialog's worker: pauses `to_pause` in order, waits for
// their Claude Code and this window's own (`own_pids`) and kills stragglers, runs the
// update and resumes every held pause, whatever happened.
Outcome run_work(UpdateTools& tools, const std::vector<int>& to_pause, const std::vector<int>& own_pids, bool pausing,
                 const Limits& limits = {});

}  // namespace update_pause
}  // namespace vellora
