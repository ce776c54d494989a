#include "ui/updates/update_tools.h"

#include <algorithm>
#include <thread>

#include "claude_code/claude_installer.h"
#include "claude_code/claude_processes.h"
#include "platform/process_info.h"

namespace vellora::ui {
namespace {

class PipePause final : public HeldPause {
 public:
  PipePause(peers::Connection connection, std::vector<int> named) : connection_(std::move(connection)) {
    pids = std::move(named);
  }
  void resume() override {
    if (connection_) peers::resume(std::move(*connection_));
    connection_.reset();
  }

 private:
  std::optional<peers::Connection> connection_;
};

}  // namespace

std::optional<std::string> SystemUpdateTools::install_method() { return detect_install_method(); }
std::vector<int> SystemUpdateTools::find_peers() { return peers::find(); }
std::optional<peers::StatusRecord> SystemUpdateTools::peer_status(int pid) { return peers::status(pid); }

std::unique_ptr<HeldPause> SystemUpdateTools::pause_peer(int pid) {
  auto [connection, answer] = peers::pause(pid);
  if (!connection || !answer || !answer->paused) return nullptr;
  {
    std::lock_guard lock(mutex_);
    paused_.push_back(*answer);
  }
  return std::make_unique<PipePause>(std::move(*connection), answer->pids);
}

std::vector<int> SystemUpdateTools::own_claude_pids() {
  return vellora::own_claude_pids(static_cast<int>(platform::current_process_id()));
}
int SystemUpdateTools::other_claude_count(const std::vector<int>& owners) {
  return vellora::other_claude_count(owners);
}
std::vector<int> SystemUpdateTools::wait_for_exit(const std::vector<int>& pids, std::chrono::milliseconds limit) {
  return wait_for_pids_exit(pids, limit);
}
void SystemUpdateTools::terminate(const std::vector<int>& pids) {
  std::vector<peers::PauseRecord> paused;
  {
    std::lock_guard lock(mutex_);
    paused = paused_;
  }
  // This window's own Claude Code: what descends from this process now.
  const std::vector<int> mine = own_claude_pids();
  std::vector<int> own;
  for (int pid : pids)
    if (std::find(mine.begin(), mine.end(), pid) != mine.end()) own.push_back(pid);
  terminate_pids(own);
  // What another window named is ended only while it is still that window's own Claude Code.
  for (const auto& record : paused) {
    peers::end_named(record, pids, [](const std::string& name) { return is_claude_process({0, 0, name, 0}); });
  }
}
void SystemUpdateTools::sleep(std::chrono::milliseconds length) { std::this_thread::sleep_for(length); }
std::optional<std::string> SystemUpdateTools::installed_version() { return vellora::installed_version().version; }

std::pair<bool, std::string> SystemUpdateTools::update() {
  ActionResult result = vellora::update();
  return {result.success, result.text};
}

void SystemUpdateTools::forget_detection() { vellora::forget_detection(); }
bool SystemUpdateTools::is_access_denied(const std::string& output) { return vellora::is_access_denied(output); }

}  // namespace vellora::ui
