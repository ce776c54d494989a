// The one way the program runs work off the thread that asked for it. Every worker thread
// is named, catches whatever its work throws, and is registered with the shutdown wait, so
// the process joins its workers against one deadline and never runs static destructors
// under a live one. Results go back only to a loop or window that still exists: into an
// Asio loop through its mailbox (dropped once the loop's context is gone), to a window
// through the GUI layer's twin of `then` (ui/gui_post.h).
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/worker_threads.h"

namespace vellora::platform::workers {

// The way back into one Asio loop from any thread. Work posted after the loop's context
// has begun to go away is dropped, never run against a freed loop.
class Mailbox {
 public:
  // Runs `work` on the loop; false when the loop is gone and it was dropped.
  virtual bool post(std::function<void()> work) = 0;
  virtual ~Mailbox() = default;
};

// The mailbox of the loop that `executor` belongs to (one per execution context).
std::shared_ptr<Mailbox> mailbox_of(const asio::any_io_executor& executor);

// A value that another thread hands to one coroutine waiting on its loop. Made on the loop;
// `deliver` from any thread; the first value wins. The waiting side holds the loop's timer:
// nothing of the loop is kept alive by whoever delivers.
template <class T>
class Delivery {
 public:
  static asio::awaitable<Delivery> make() { co_return Delivery(mailbox_of(co_await asio::this_coro::executor)); }

  // Hands the value over; false when the loop is gone.
  bool deliver(T value) const {
    return mailbox_->post([slot = slot_, value = std::move(value)]() mutable {
      if (slot->value || slot->failure) return;
      slot->value = std::move(value);
      if (slot->wake) slot->wake->cancel();
    });
  }
  bool fail(std::exception_ptr failure) const {
    return mailbox_->post([slot = slot_, failure] {
      if (slot->value || slot->failure) return;
      slot->failure = failure;
      if (slot->wake) slot->wake->cancel();
    });
  }

  // Waits for the value; nothing when the wait was cancelled first (the coroutine's
  // cancellation slot). A delivered failure is thrown here.
  asio::awaitable<std::optional<T>> wait() const {
    asio::steady_timer wake(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    struct Unhook {
      Slot& slot;
      ~Unhook() { slot.wake = nullptr; }
    } unhook{*slot_};
    if (!slot_->value && !slot_->failure) {
      slot_->wake = &wake;
      [[maybe_unused]] auto [ec] = co_await wake.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    }
    if (slot_->failure) std::rethrow_exception(slot_->failure);
    co_return std::move(slot_->value);
  }

  // Marks the delivery as settled without a value, so later deliveries are ignored.
  void abandon() const { slot_->failure = std::make_exception_ptr(std::runtime_error("abandoned")); }

 private:
  struct Slot {
    std::optional<T> value;
    std::exception_ptr failure;
    asio::steady_timer* wake = nullptr;  // only touched on the loop
  };
  explicit Delivery(std::shared_ptr<Mailbox> mailbox) : mailbox_(std::move(mailbox)), slot_(std::make_shared<Slot>()) {}

  std::shared_ptr<Mailbox> mailbox_;
  std::shared_ptr<Slot> slot_;
};

// Runs `work` on a worker named `name` and resumes the calling coroutine on its own loop
// with the result; what the work throws is thrown here.
template <class T>
asio::awaitable<T> off_loop(std::string name, std::function<T()> work) {
  auto delivery = co_await Delivery<T>::make();
  start(std::move(name), [delivery, work = std::move(work)] {
    try {
      delivery.deliver(work());
    } catch (...) {
      delivery.fail(std::current_exception());
    }
  });
  auto value = co_await delivery.wait();
  if (!value) throw std::runtime_error("the wait for a worker was cancelled");
  co_return std::move(*value);
}

}  // namespace vellora::platform::workers
