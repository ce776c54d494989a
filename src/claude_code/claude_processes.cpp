#include "claude_code/claude_processes.h"

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "claude_code/claude_locator.h"

namespace vellora {
namespace {

std::set<int> tree_set(const std::vector<platform::ProcessEntry>& snapshot, const std::vector<int>& roots) {
  std::map<int, const platform::ProcessEntry*> by_pid;
  std::multimap<int, const platform::ProcessEntry*> children;
  for (const auto& entry : snapshot) {
    by_pid[entry.pid] = &entry;
    if (entry.parent_pid != entry.pid) children.emplace(entry.parent_pid, &entry);
  }
  std::set<int> seen;
  std::vector<int> pending;
  for (int root : roots)
    if (by_pid.count(root) && seen.insert(root).second) pending.push_back(root);
  while (!pending.empty()) {
    int pid = pending.back();
    pending.pop_back();
    const platform::ProcessEntry* parent = by_pid[pid];
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) {
      const platform::ProcessEntry* child = it->second;
      // A child listed as started before its parent names a parent id the system reused.
      if (child->started && parent->started && child->started < parent->started) continue;
      if (seen.insert(child->pid).second) pending.push_back(child->pid);
    }
  }
  return seen;
}

}  // namespace

bool is_claude_process(const platform::ProcessEntry& entry) {
  std::string name;
  for (char c : entry.name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x80) name += static_cast<char>(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
  }
  return name == claude_exe_name();
}

std::vector<int> tree_pids(const std::vector<platform::ProcessEntry>& snapshot, const std::vector<int>& roots) {
  std::set<int> tree = tree_set(snapshot, roots);
  return {tree.begin(), tree.end()};
}

std::vector<int> own_claude_pids(int owner_pid) {
  std::vector<platform::ProcessEntry> snapshot = platform::process_snapshot();
  std::set<int> tree = tree_set(snapshot, {owner_pid});
  std::vector<int> pids;
  for (const auto& entry : snapshot)
    if (tree.count(entry.pid) && is_claude_process(entry)) pids.push_back(entry.pid);
  return pids;
}

std::vector<int> other_claude_pids(const std::vector<platform::ProcessEntry>& snapshot,
                                   const std::vector<int>& owner_pids) {
  std::set<int> trees = tree_set(snapshot, owner_pids);
  std::vector<int> pids;
  for (const auto& entry : snapshot)
    if (is_claude_process(entry) && !trees.count(entry.pid)) pids.push_back(entry.pid);
  return pids;
}

int other_claude_count(const std::vector<int>& owner_pids) {
  return static_cast<int>(other_claude_pids(platform::process_snapshot(), owner_pids).size());
}

std::vector<int> wait_for_pids_exit(const std::vector<int>& pids, std::chrono::milliseconds timeout,
                                    std::chrono::milliseconds interval) {
  std::vector<int> alive = pids;
  if (alive.empty()) return alive;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::set<int> running;
    for (const auto& entry : platform::process_snapshot()) running.insert(entry.pid);
    std::erase_if(alive, [&](int pid) { return !running.count(pid); });
    if (alive.empty()) return alive;
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return alive;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(interval, left));
  }
}

void terminate_pids(const std::vector<int>& pids) {
  const std::set<int> meant(pids.begin(), pids.end());
  std::vector<platform::ProcessEntry> claude;
  for (auto& entry : platform::process_snapshot())
    if (meant.count(entry.pid) && is_claude_process(entry)) claude.push_back(std::move(entry));
  terminate_processes(claude);
}

void terminate_processes(const std::vector<platform::ProcessEntry>& processes) {
  for (const auto& entry : processes) platform::end_process(entry.pid, entry.started);
}

void end_process_tree(int root_pid) {
  std::vector<platform::ProcessEntry> snapshot = platform::process_snapshot();
  const std::set<int> tree = tree_set(snapshot, {root_pid});
  std::erase_if(snapshot, [&](const platform::ProcessEntry& entry) { return !tree.count(entry.pid); });
  // The root first, so it starts nothing new while its descendants are being ended.
  std::stable_partition(snapshot.begin(), snapshot.end(),
                        [&](const platform::ProcessEntry& entry) { return entry.pid == root_pid; });
  terminate_processes(snapshot);
}

}  // namespace vellora
