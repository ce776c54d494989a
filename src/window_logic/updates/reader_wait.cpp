#include "window_logic/updates/reader_wait.h"

namespace vellora {

void ReaderWait::until(Question question, std::function<void()> done, double cap_seconds) {
  if (timer_armed_) {
    timers_.stop(timer_);
    timer_armed_ = false;
  }
  if (!listener_) {
    listener_ = open_ ? open_() : nullptr;
    if (listener_) listener_->start();
  }
  ++generation_;
  pending_ = std::make_unique<Pending>(Pending{std::move(question), std::move(done), timers_.now(), cap_seconds});
  timer_ = timers_.start(POLL_MS, [this] { tick(); });
  timer_armed_ = true;
}

void ReaderWait::tick() {
  timer_armed_ = false;
  if (!pending_) return;
  const double now = timers_.now();
  const bool answered = listener_ && pending_->question(*listener_, now);
  if (now - pending_->began < pending_->cap && !answered) {
    timer_ = timers_.start(POLL_MS, [this] { tick(); });
    timer_armed_ = true;
    return;
  }
  std::unique_ptr<Pending> finished = std::move(pending_);
  const unsigned long before = generation_;
  if (finished->done) finished->done();
  if (generation_ == before && !pending_) close();
}

void ReaderWait::close() {
  pending_.reset();
  if (timer_armed_) {
    timers_.stop(timer_);
    timer_armed_ = false;
  }
  if (listener_) {
    listener_->stop();
    listener_.reset();
  }
}

}  // namespace vellora
