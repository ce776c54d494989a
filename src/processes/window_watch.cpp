#include "processes/window_watch.h"

#include "platform/process_wait.h"
#include "platform/workers.h"
#include "processes/peers.h"

namespace vellora {

WindowWatch::WindowWatch(std::function<void()> on_change, std::function<std::vector<int>()> list)
    : on_change_(std::move(on_change)), list_(list ? std::move(list) : std::function<std::vector<int>()>(&peers::find)),
      waiter_(platform::make_process_waiter()) {}

WindowWatch::~WindowWatch() {
  stop();
  thread_.join();
}

void WindowWatch::start() {
  if (!waiter_ || thread_.joinable()) return;
  thread_ = platform::workers::start_joined(
      "window-watch", [this] { run(); }, platform::workers::Lasts::until_process_end);
}

void WindowWatch::rearm() {
  if (waiter_) waiter_->wake();
}

void WindowWatch::stop() {
  stop_ = true;
  if (waiter_) waiter_->wake();
}

void WindowWatch::run() {
  std::optional<std::vector<int>> last;
  while (!stop_) {
    std::vector<int> pids = list_();
    if (pids.size() > platform::MAX_WAITED_PROCESSES) pids.resize(platform::MAX_WAITED_PROCESSES);
    if (last && *last != pids && !stop_) {
      try {
        on_change_();
      } catch (...) {
        // A nudge that failed must not end the watch.
      }
    }
    last = pids;
    if (stop_) break;
    if (!waiter_->open(pids)) {
      // One has usually ended since it was listed: look again shortly.
      waiter_->wait(RETRY);
      continue;
    }
    if (waiter_->wait(std::nullopt) == platform::ProcessWaiter::Outcome::failed) stop_ = true;
    waiter_->close_all();
  }
}

}  // namespace vellora
