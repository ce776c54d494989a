// Waiting, on the GUI thread and without blocking it, until the user's screen reader has
// finished what it was given: a question (speech::has_been_spoken, say) asked every 100 ms
// on a one-shot timer against a listener of the reader's own audio, with a cap. One wait at
// a time; the listener is held only while a wait is pending. Everything here runs on the
// GUI thread, apart from the listener's own listening.
#pragma once

#include <functional>
#include <memory>

#include "speech/reader_meter.h"

namespace vellora {

// Opens a listener on the screen reader's own audio sessions only, keeping time on the same
// clock as the timers' now().
using ReaderListenerOpener = std::function<std::unique_ptr<speech::Listener>()>;

// The GUI's one-shot timers and its monotonic clock, as a wait needs them.
class GuiTimers {
 public:
  virtual ~GuiTimers() = default;
  // Calls `fire` once after `ms` milliseconds; answers an id for stop.
  virtual int start(int ms, std::function<void()> fire) = 0;
  // Forgets a timer not yet fired; an unknown id does nothing.
  virtual void stop(int id) = 0;
  virtual double now() const = 0;
};

class ReaderWait {
 public:
  static constexpr int POLL_MS = 100;
  static constexpr double LONGEST_SECONDS = 8;

  using Question = std::function<bool(const speech::Listener& listener, double now)>;

  ReaderWait(GuiTimers& timers, ReaderListenerOpener open) : timers_(timers), open_(std::move(open)) {}
  ~ReaderWait() { close(); }

  // Calls `done` once `question` answers true or `cap_seconds` have passed; a wait still
  // pending is dropped without its call-back.
  void until(Question question, std::function<void()> done, double cap_seconds = LONGEST_SECONDS);
  // Drops the pending wait without calling it, stops the timer and lets the listener go.
  void close();

  bool waiting() const { return static_cast<bool>(pending_); }
  bool listening() const { return static_cast<bool>(listener_); }

 private:
  struct Pending {
    Question question;
    std::function<void()> done;
    double began = 0;
    double cap = 0;
  };
  void tick();

  GuiTimers& timers_;
  ReaderListenerOpener open_;
  std::unique_ptr<speech::Listener> listener_;
  std::unique_ptr<Pending> pending_;
  int timer_ = 0;
  bool timer_armed_ = false;
  // Counts waits begun, so a call-back can tell whether it started another.
  unsigned long generation_ = 0;
};

}  // namespace vellora
