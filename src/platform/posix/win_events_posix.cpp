// Linux: there is no system event hook to listen to, so events come from the simulation in
// win_event_sim.h, which tests drive; windows are the simulation's, with their root, class
// and title.
#include "platform/win_events.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/posix/win_event_sim.h"

namespace vellora::platform {

struct WinEventHook::State {
  Deliver deliver;
  bool stopped = false;
};

namespace {

struct SimWindow {
  std::uintptr_t root;
  std::string class_name, title;
};

std::mutex& sim_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::shared_ptr<WinEventHook::State>>& hooks() {
  static std::vector<std::shared_ptr<WinEventHook::State>> list;
  return list;
}
std::map<std::uintptr_t, SimWindow>& windows() {
  static std::map<std::uintptr_t, SimWindow> table;
  return table;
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

std::uintptr_t root_window_of(std::uintptr_t window) {
  std::lock_guard hold(sim_mutex());
  auto found = windows().find(window);
  return found == windows().end() ? window : found->second.root;
}

std::string window_class_name(std::uintptr_t window) {
  std::lock_guard hold(sim_mutex());
  auto found = windows().find(window);
  return found == windows().end() ? std::string() : found->second.class_name.substr(0, 127);
}

std::string window_title(std::uintptr_t window) {
  std::lock_guard hold(sim_mutex());
  auto found = windows().find(window);
  return found == windows().end() ? std::string() : found->second.title.substr(0, 199);
}

void simulate_window(std::uintptr_t window, std::uintptr_t root, const std::string& class_name,
                     const std::string& title) {
  std::lock_guard hold(sim_mutex());
  windows()[window] = SimWindow{root, class_name, title};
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
