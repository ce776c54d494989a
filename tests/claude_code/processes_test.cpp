// Claude Code's processes followed by process tree, over real trees of stand-in processes.
#include <gtest/gtest.h>

#include <algorithm>

#include "claude_code/claude_processes.h"
#include "claude_code/standins.h"
#include "platform/process.h"

using namespace vellora;
using namespace vellora::testing;
using nlohmann::json;

namespace {

std::vector<int> sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

bool has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

TEST(ProcessTrees, TreesFollowParentLinksOnceAndSkipReusedIds) {
  const std::string claude = claude_exe_name();
  std::vector<platform::ProcessEntry> snapshot = {
      {10, 1, "window", 100},       {11, 10, claude, 150},
      {12, 10, claude, 50},                               // lists 10 as its parent, but started before it: a reused id
      {13, 11, upper(claude), 160}, {14, 13, "node", 0},  // no start time known: the link is taken
      {20, 21, claude, 10},                               // a loop of parent links ends
      {21, 20, "cmd", 10},          {0, 0, "idle", 0},
  };
  EXPECT_EQ(tree_pids(snapshot, {10}), (std::vector<int>{10, 11, 13, 14}));
  EXPECT_EQ(tree_pids(snapshot, {20, 21, 99}), (std::vector<int>{20, 21}));
  EXPECT_EQ(tree_pids(snapshot, {0}), (std::vector<int>{0}));
  EXPECT_EQ(sorted(other_claude_pids(snapshot, {10})), (std::vector<int>{12, 20}));
  EXPECT_EQ(sorted(other_claude_pids(snapshot, {10, 21})), (std::vector<int>{12}));

  // Only the ASCII characters of the name count, in any letter case.
  std::string spaced = claude;
  spaced.insert(3, "\xC3\xA9");
  EXPECT_TRUE(is_claude_process({1, 0, spaced, 0}));
  EXPECT_TRUE(is_claude_process({1, 0, upper(claude), 0}));
  EXPECT_FALSE(is_claude_process({1, 0, "claude-helper", 0}));
}

using Processes = StandIns;

TEST_F(Processes, WindowsOwnClaudeIsFoundThroughItsTreeAndEnded) {
  std::string claude = tool("claude"), holder = tool("holder"), window = tool("window");
  auto pid_file = [&](const std::string& name) { return platform::path_string(root / "standin" / (name + ".pid")); };
  auto runs = [&](const std::string& name, std::vector<std::string> spawn = {}) {
    json steps = json::array({{{"pid_file", pid_file(name)}}});
    if (!spawn.empty()) steps.push_back({{"spawn", spawn}});
    steps.push_back({{"sleep", 300000}});
    return steps;
  };
  // window -> claude -> holder -> claude, and a claude of its own as from a terminal.
  script({{"window tree", runs("window", {claude, "child"})},
          {"claude child", runs("child", {holder, "mid"})},
          {"holder mid", runs("mid", {claude, "deep"})},
          {"claude deep", runs("deep")},
          {"claude terminal", runs("terminal")}});
  auto start = [](const std::vector<std::string>& argv) {
    platform::SpawnOptions options;
    options.argv = argv;
    auto started = platform::spawn(options);
    EXPECT_TRUE(started) << started.message;
    return std::move(started.process);
  };
  auto owner = start({window, "tree"});
  auto terminal = start({claude, "terminal"});
  ASSERT_TRUE(owner && terminal);

  auto pid_of = [&](const std::string& name) {
    std::string text = slurp(platform::to_path(pid_file(name)));
    return text.empty() ? 0 : std::stoi(text);
  };
  ASSERT_TRUE(wait_until(
      [&] {
        for (const char* name : {"window", "child", "mid", "deep", "terminal"})
          if (pid_of(name) == 0) return false;
        return true;
      },
      std::chrono::seconds(60)));
  const int w = pid_of("window"), c1 = pid_of("child"), m = pid_of("mid"), c2 = pid_of("deep"), t = pid_of("terminal");
  EXPECT_EQ(w, owner->pid());

  EXPECT_EQ(sorted(own_claude_pids(w)), sorted({c1, c2}));
  EXPECT_EQ(own_claude_pids(t), std::vector<int>{t});
  std::vector<platform::ProcessEntry> snapshot = platform::process_snapshot();
  // Windows gives each console program a console host of its own, in the tree too.
  std::vector<int> tree = tree_pids(snapshot, {w});
  for (int pid : {w, c1, m, c2}) EXPECT_TRUE(has(tree, pid)) << pid;
  EXPECT_FALSE(has(tree, t));
  std::vector<int> others = other_claude_pids(snapshot, {w});
  EXPECT_TRUE(has(others, t));
  EXPECT_FALSE(has(others, c1) || has(others, c2));
  EXPECT_FALSE(has(other_claude_pids(snapshot, {w, t}), t));
  EXPECT_GE(other_claude_count({w}), 1);

  EXPECT_TRUE(wait_for_pids_exit({}, std::chrono::milliseconds(0)).empty());
  // Still running when the wait is over.
  EXPECT_EQ(wait_for_pids_exit({t, c1}, std::chrono::milliseconds(300), std::chrono::milliseconds(50)),
            (std::vector<int>{t, c1}));

  end_process_tree(w);
  EXPECT_TRUE(wait_for_pids_exit({w, c1, m, c2}, std::chrono::seconds(60)).empty());
  EXPECT_TRUE(has(own_claude_pids(t), t));  // outside the tree: untouched

  terminate_pids({0, t});
  EXPECT_TRUE(wait_for_pids_exit({t}, std::chrono::seconds(60)).empty());
  owner->wait();
  terminal->wait();
}

// Ending by id ends only the process meant: a Claude Code process while it is the one
// listed, never another program that holds one of the ids, nor a process whose start is
// not the one the snapshot saw (an id the system reused).
TEST_F(Processes, OnlyTheProcessMeantIsEnded) {
  std::string claude = tool("claude"), holder = tool("holder");
  json sleeps = json::array({{{"sleep", 300000}}});
  script({{"claude meant", sleeps}, {"holder other", sleeps}});
  platform::SpawnOptions options;
  options.argv = {claude, "meant"};
  auto meant = platform::spawn(options);
  options.argv = {holder, "other"};
  auto other = platform::spawn(options);
  ASSERT_TRUE(meant && other) << meant.message << other.message;
  const int meant_pid = meant.process->pid(), other_pid = other.process->pid();
  auto listed = [](int pid) {
    for (const auto& entry : platform::process_snapshot())
      if (entry.pid == pid) return entry;
    return platform::ProcessEntry{};
  };
  ASSERT_TRUE(wait_until([&] { return listed(other_pid).started != 0 && listed(meant_pid).started != 0; }));

  terminate_pids({other_pid});  // not Claude Code
  const platform::ProcessEntry entry = listed(other_pid);
  EXPECT_FALSE(platform::end_process(other_pid, entry.started + 1));  // started at another time
  EXPECT_FALSE(platform::end_process(other_pid, 0));
  EXPECT_EQ(wait_for_pids_exit({other_pid}, std::chrono::milliseconds(500), std::chrono::milliseconds(50)),
            std::vector<int>{other_pid});
  EXPECT_TRUE(platform::end_process(other_pid, entry.started));
  EXPECT_TRUE(wait_for_pids_exit({other_pid}, std::chrono::seconds(60)).empty());

  terminate_pids({meant_pid});
  EXPECT_TRUE(wait_for_pids_exit({meant_pid}, std::chrono::seconds(60)).empty());
  meant.process->wait();
  other.process->wait();
}
