// Claude Code's processes followed by process tree, so that an update waits for exactly the
// processes holding the executable it must replace: a window's own, and the others.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/process_table.h"

namespace vellora {

// The ids of Claude Code processes in the tree of `owner_pid` (the process itself and all
// its descendants), from one snapshot.
std::vector<int> own_claude_pids(int owner_pid);
// How many Claude Code processes run outside the trees of all `owner_pids`.
int other_claude_count(const std::vector<int>& owner_pids);
// Waits until none of `pids` runs or `timeout` passes, looking every `interval`; the ids
// still running (empty: all ended). A snapshot that fails reads as every process gone.
std::vector<int> wait_for_pids_exit(const std::vector<int>& pids,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                    std::chrono::milliseconds interval = std::chrono::milliseconds(250));
// Force-ends each of `pids` that a snapshot taken now lists as a Claude Code process, while
// it is still the process listed (its start checked as it is ended), best effort: an id the
// system has since given to another program is left alone.
void terminate_pids(const std::vector<int>& pids);
// Force-ends each process of a snapshot while it is still the process listed, best effort.
void terminate_processes(const std::vector<platform::ProcessEntry>& processes);
// Force-ends `root_pid` and every process below it, as one snapshot shows them.
void end_process_tree(int root_pid);

// The ids in the trees of `roots` within one snapshot, each process visited once. A process
// counts as a child only when it started no earlier than its parent, so a parent id that
// the system has since given to a newer process links nothing.
std::vector<int> tree_pids(const std::vector<platform::ProcessEntry>& snapshot, const std::vector<int>& roots);
// The Claude Code processes of a snapshot that lie outside the trees of all `owner_pids`.
std::vector<int> other_claude_pids(const std::vector<platform::ProcessEntry>& snapshot,
                                   const std::vector<int>& owner_pids);
// Whether a snapshot entry is Claude Code's executable (ASCII letters of its name only,
// lower-cased, against claude_exe_name()).
bool is_claude_process(const platform::ProcessEntry& entry);

}  // namespace vellora
