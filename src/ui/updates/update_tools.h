// The update's tools on this machine: the peer pipe, Claude Code's processes by process
// tree, and the locator and installer's update.
#pragma once

#include <mutex>
#include <vector>

#include "window_logic/updates/update_pause.h"

namespace vellora::ui {

class SystemUpdateTools : public UpdateTools {
 public:
  std::optional<std::string> install_method() override;
  std::vector<int> find_peers() override;
  std::optional<peers::StatusRecord> peer_status(int pid) override;
  std::unique_ptr<HeldPause> pause_peer(int pid) override;
  std::vector<int> own_claude_pids() override;
  int other_claude_count(const std::vector<int>& owners) override;
  std::vector<int> wait_for_exit(const std::vector<int>& pids, std::chrono::milliseconds limit) override;
  void terminate(const std::vector<int>& pids) override;
  void sleep(std::chrono::milliseconds length) override;
  std::optional<std::string> installed_version() override;
  std::pair<bool, std::string> update() override;
  void forget_detection() override;
  bool is_access_denied(const std::string& output) override;

 private:
  std::mutex mutex_;
  std::vector<peers::PauseRecord> paused_;  // what each paused peer named
};

}  // namespace vellora::ui
