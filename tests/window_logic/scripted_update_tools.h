// Update tools played from a script: the other processes' status and pause answers, the
// install method, the versions and the update tool's result; every call is recorded in
// order, so a test reads what the update did and in which order.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "window_logic/updates/update_pause.h"

namespace vellora::testing {

class ScriptedUpdateTools : public UpdateTools {
 public:
  std::optional<std::string> method = std::string("npm");
  std::vector<int> peers;
  // Each peer's status (nothing: no answer); a peer missing here does not answer.
  std::map<int, std::optional<peers::StatusRecord>> statuses;
  // Each peer's pause: the pids it names when it pauses; a peer missing here refuses.
  std::map<int, std::vector<int>> pauses;
  std::vector<int> own_pids;
  int outside = 0;
  // The ids still running after each wait, in turn (none left once the list is used up).
  std::vector<std::vector<int>> still_running;
  std::vector<std::optional<std::string>> versions{std::string("2.1.9"), std::string("2.1.12")};
  std::pair<bool, std::string> updated{true, "changed 1 package"};
  bool denied = false;
  std::vector<std::string> calls;

  std::optional<std::string> install_method() override {
    calls.push_back("method");
    return method;
  }
  std::vector<int> find_peers() override {
    calls.push_back("find");
    return peers;
  }
  std::optional<peers::StatusRecord> peer_status(int pid) override {
    calls.push_back("status " + std::to_string(pid));
    const auto it = statuses.find(pid);
    return it == statuses.end() ? std::nullopt : it->second;
  }
  std::unique_ptr<HeldPause> pause_peer(int pid) override {
    calls.push_back("pause " + std::to_string(pid));
    const auto it = pauses.find(pid);
    if (it == pauses.end()) return nullptr;
    return std::make_unique<Held>(*this, pid, it->second);
  }
  std::vector<int> own_claude_pids() override {
    calls.push_back("own pids");
    return own_pids;
  }
  int other_claude_count(const std::vector<int>& owners) override {
    calls.push_back("outside of" + listed(owners));
    return outside;
  }
  std::vector<int> wait_for_exit(const std::vector<int>& pids, std::chrono::milliseconds limit) override {
    calls.push_back("wait " + std::to_string(limit.count()) + "ms for" + listed(pids));
    if (waits_ >= still_running.size()) return {};
    return still_running[waits_++];
  }
  void terminate(const std::vector<int>& pids) override { calls.push_back("kill" + listed(pids)); }
  void sleep(std::chrono::milliseconds length) override {
    calls.push_back("sleep " + std::to_string(length.count()) + "ms");
  }
  std::optional<std::string> installed_version() override {
    calls.push_back("version");
    if (versions.empty()) return std::nullopt;
    auto v = versions.front();
    if (versions.size() > 1) versions.erase(versions.begin());
    return v;
  }
  std::pair<bool, std::string> update() override {
    calls.push_back("update");
    return updated;
  }
  void forget_detection() override { calls.push_back("forget"); }
  bool is_access_denied(const std::string&) override { return denied; }

  static std::string listed(const std::vector<int>& pids) {
    std::string text;
    for (int pid : pids) text += " " + std::to_string(pid);
    return text;
  }

 private:
  class Held final : public HeldPause {
   public:
    Held(ScriptedUpdateTools& tools, int pid, std::vector<int> named) : tools_(tools), pid_(pid) {
      pids = std::move(named);
    }
    void resume() override { tools_.calls.push_back("resume " + std::to_string(pid_)); }

   private:
    ScriptedUpdateTools& tools_;
    int pid_;
  };
  std::size_t waits_ = 0;
};

}  // namespace vellora::testing
