// Linux: there is no system event hook to listen to, so events come from the simulation in
// win_event_sim.h, which tests drive, about windows of the simulated desktop.
#include "platform/win_events.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/posix/win_event_sim.h"

namespace vellora::platform {

struct WinEventHook::State {
  Deliver deliver;
  bool stopped = false;
};

namespace {

std::mutex& sim_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::shared_ptr<WinEventHook::State>>& hooks() {
  static std::vector<std::shared_ptr<WinEventHook::State>> list;
  return list;
}

}  // namespace

WinEventHook::WinEventHook(Deliver deliver, std::chrono::milliseconds) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
  std::lock_guard hold(sim_mutex());
  hooks().push_back(state_);
}

WinEventHook::~WinEventHook() { stop(std::chrono::seconds(2)); }

bool WinEventHook::hooked() const { return true; }

void WinEventHook::stop(std::chrono::milliseconds) {
  std::lock_guard hold(sim_mutex());
  state_->stopped = true;
  auto& list = hooks();
  list.erase(std::remove(list.begin(), list.end(), state_), list.end());
}

std::size_t simulated_hooks() {
  std::lock_guard hold(sim_mutex());
  return hooks().size();
}

void simulate_win_event(const RawWinEvent& event) {
  std::vector<std::shared_ptr<WinEventHook::State>> listening;
  {
    std::lock_guard hold(sim_mutex());
    listening = hooks();
  }
  for (const auto& hook : listening) {
    if (hook->deliver) hook->deliver(event);
  }
}

}  // namespace vellora::platform
