// The update's work on the machine's own tools: other processes paused over the real peer
// pipe (procs_helper peers) and resumed whatever happened, and a Claude Code process that
// does not end by itself (cli_standin as claude) killed once the wait is over. The update
// tool itself is scripted.
#include <gtest/gtest.h>

#include "claude_code/claude_processes.h"
#include "claude_code/standins.h"
#include "platform/peer_transport.h"
#include "platform/process.h"
#include "processes/helpers.h"
#include "ui/update_tools.h"

using namespace vellora;
using namespace vellora::testing;

namespace {

// The pipe and the processes for real; versions and the update tool recorded.
class RecordedUpdate : public ui::SystemUpdateTools {
 public:
  int updates = 0;
  std::optional<std::string> installed_version() override { return updates ? "2.1.12" : "2.1.9"; }
  std::pair<bool, std::string> update() override {
    ++updates;
    return {true, "changed 1 package"};
  }
  void forget_detection() override {}
};

class MachineUpdate : public StandIns {
 protected:
  void SetUp() override {
    StandIns::SetUp();
    saved.emplace_back("USERNAME", platform::env_var("USERNAME"));
    // Only this test's own peers are on the pipe.
    set("USERNAME", "updtools" + std::to_string(counter_++) + "x" +
                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000));
  }
  static inline int counter_ = 0;
  // Short waits; a kill is waited for as long as it takes.
  const update_pause::Limits quick{std::chrono::milliseconds(300), std::chrono::seconds(20),
                                   std::chrono::milliseconds(10)};
  const update_pause::Limits quicker{std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                                     std::chrono::milliseconds(10)};
};

}  // namespace

TEST_F(MachineUpdate, PeersArePausedInOrderOverThePipeAndAllResumedAfterARefusal) {
  Helper first(root, "peer One idle yes");
  Helper refusing(root, "peer Two idle no");
  Helper third(root, "peer Three idle yes");
  for (Helper* h : {&first, &refusing, &third}) ASSERT_TRUE(h->wait_for("ready")) << h->output();

  RecordedUpdate tools;
  // Wine cannot list its pipes; the peers are still reached by their ids.
  if (platform::list_peer_endpoints(peers::endpoint_prefix())) {
    EXPECT_EQ(tools.find_peers().size(), 3u);
  }
  const auto status = tools.peer_status(refusing.pid());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->title, "Two");

  const auto refused = update_pause::run_work(tools, {first.pid(), refusing.pid(), third.pid()}, {}, true, quicker);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("did not pause its Claude session"), std::string::npos) << refused.message;
  EXPECT_EQ(tools.updates, 0) << "the update ran after a refusal";
  EXPECT_TRUE(first.wait_for("resumed")) << first.output();
  EXPECT_EQ(third.output().find("paused"), std::string::npos) << "a process after the refusal was paused";

  // Both pause and name their own process as their session's, which is no Claude Code and
  // keeps running: waited for, left alone by the kill, and both resumed after the update.
  const auto done = update_pause::run_work(tools, {first.pid(), third.pid()}, {}, true, quicker);
  EXPECT_TRUE(done.ok) << done.message;
  EXPECT_EQ(tools.updates, 1);
  EXPECT_EQ(done.message.rfind("Claude Code updated from 2.1.9 to 2.1.12.", 0), 0u) << done.message;
  EXPECT_TRUE(third.wait_for("resumed")) << third.output();
  const std::string once = first.output();
  EXPECT_NE(once.find("resumed", once.find("paused", once.find("resumed") + 1)), std::string::npos) << once;
  EXPECT_FALSE(first.gone() || third.gone());
}

TEST_F(MachineUpdate, AClaudeCodeThatDoesNotEndIsKilledBeforeTheUpdateRuns) {
  const std::string claude = tool("claude");
  script({{"claude straggler", nlohmann::json::array({{{"sleep", 300000}}})}});
  platform::SpawnOptions options;
  options.argv = {claude, "straggler"};
  auto started = platform::spawn(options);
  ASSERT_TRUE(started) << started.message;
  const int pid = started.process->pid();
  RecordedUpdate tools;
  const auto before = std::chrono::steady_clock::now();
  const auto outcome = update_pause::run_work(tools, {}, {pid}, true, quick);
  EXPECT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(tools.updates, 1);
  EXPECT_GE(std::chrono::steady_clock::now() - before, quick.exit_wait) << "the process was not waited for";
  EXPECT_TRUE(wait_for_pids_exit({pid}, std::chrono::milliseconds(0)).empty()) << "the straggler still runs";
  started.process->wait();
}
