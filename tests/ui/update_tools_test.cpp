// The update's work on the machine's own tools: other processes paused over the real peer
// pipe (copies of this test program, since only a copy of the same program may pause a
// peer) and resumed whatever happened, and a Claude Code process that
// does not end by itself (cli_standin as claude) killed once the wait is over. The update
// tool itself is scripted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "claude_code/claude_processes.h"
#include "claude_code/standins.h"
#include "platform/environment.h"
#include "platform/peer_transport.h"
#include "platform/process.h"
#include "platform/process_identity.h"
#include "platform/process_info.h"
#include "processes/helpers.h"
#include "ui/updates/update_tools.h"

using namespace vellora;
using namespace vellora::testing;

namespace {

// A copy of this program started with the words "peer TITLE idle yes|no" in VT_ARGS is a
// peer window: it serves status, pause and resume ("ready", "paused", "resumed" on its
// output), naming its own process as its session's, until VT_DIR/VT_NAME.stop appears.
class PeerWindow final : public peers::PeerHandler {
 public:
  PeerWindow(std::string title, bool pausable) : title_(std::move(title)), pausable_(pausable) {}
  std::optional<peers::StatusRecord> peer_status() override {
    return peers::StatusRecord{static_cast<int>(platform::current_process_id()), title_, false, false};
  }
  peers::PauseRecord peer_pause() override {
    if (!pausable_) return {};
    say("paused");
    return {true, {static_cast<int>(platform::current_process_id())}};
  }
  void peer_resume() override { say("resumed"); }
  static void say(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cout << line << std::endl;
  }

 private:
  std::string title_;
  bool pausable_;
};

[[maybe_unused]] const bool started_as_peer = [] {
  std::istringstream words(platform::env_var("VT_ARGS").value_or(""));
  std::vector<std::string> args;
  for (std::string word; words >> word;) args.push_back(word);
  if (args.size() != 4 || args[0] != "peer") return false;
  peers::serve(std::make_shared<PeerWindow>(args[1], args[3] == "yes"));
  PeerWindow::say("ready");
  const std::filesystem::path stop = std::filesystem::path(platform::env_var("VT_DIR").value_or(".")) /
                                     (platform::env_var("VT_NAME").value_or("") + ".stop");
  while (!std::filesystem::exists(stop)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::_Exit(0);
}();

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
  const std::string self = platform::own_executable();
  Helper first(root, "peer One idle yes", {}, self);
  Helper refusing(root, "peer Two idle no", {}, self);
  Helper third(root, "peer Three idle yes", {}, self);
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
  // The first peer's second pause is followed by its second resume; the resumes are sent
  // one after another, so the first's may land after the third's.
  const auto resumed_twice = [&] {
    const std::string out = first.output();
    const std::size_t second_pause = out.find("paused", out.find("resumed") + 1);
    return second_pause != std::string::npos && out.find("resumed", second_pause) != std::string::npos;
  };
  EXPECT_TRUE(wait_until(resumed_twice, std::chrono::seconds(60))) << first.output();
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
