// Loading a resumed conversation into the window: the history is read on a worker and drawn
// in one redraw, the wait ticked with the thinking sound, counted in the elapsed field and
// spoken about now and then; engine events that would write into the transcript are held
// and replayed after the history, so a reply streamed in meanwhile lands below it. Also the
// resume trace: one timed line per step of a resume in the named log "resume".
// GUI thread, but for the trace's marks, which the reading worker writes too.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversation/saved_sessions.h"
#include "engine/events.h"
#include "window_logic/main_window/event_listener.h"

namespace vellora {

class FrameSurface;

namespace rewind_points {
class Checkpoints;
}

inline constexpr int LOAD_POLL_MS = 500;
inline constexpr double LOAD_TICK_S = 2.0;
inline constexpr double LOAD_FIRST_SPEECH_S = 1.5;
inline constexpr double LOAD_SPEECH_EVERY_S = 6.0;
inline constexpr const char* LOAD_FIRST_SENTENCE = "Loading your previous conversation, please wait.";
inline constexpr const char* LOAD_LATER_SENTENCE = "Still loading, please wait.";
inline constexpr const char* LOAD_END_LINE = "End of the previous conversation. Continue below.";
inline constexpr const char* LOAD_DONE_SENTENCE =
    "Previous conversation loaded. You are at the end of it, continue below.";

// What the load asks of the window's widgets and threads.
class LoadView {
 public:
  virtual ~LoadView() = default;
  // The poll timer, which calls `HistoryLoad::tick` every LOAD_POLL_MS.
  virtual void start_load_timer() = 0;
  virtual void stop_load_timer() = 0;
  // Reads the conversation on a worker (load_history) and hands the result, with
  // `generation`, to `HistoryLoad::read` on the GUI thread.
  virtual void read_history(const std::string& session_id, const std::string& folder, unsigned generation) = 0;
  // Draws the lines at once with the caret at the last message, says `done_text`, and
  // calls `then` after one turn of the event loop.
  virtual void draw_history(const std::vector<SpeakerLine>& lines, const std::string& done_text,
                            std::function<void()> then) = 0;
};

// The filter in front of the window's handling of events while a load runs.
class HistoryLoad : public EventFilter {
 public:
  HistoryLoad(FrameSurface& surface, LoadView& view, rewind_points::Checkpoints& points);

  // Begins loading `session_id` of `folder`; a non-empty `preface` is said first. A load
  // still running is given up, its held events dropped.
  void start(const std::string& session_id, const std::string& folder, const std::string& preface = {});
  // Gives up a load still running (the conversation was replaced): nothing of it is drawn,
  // its held events are dropped.
  void cancel();
  // EventFilter: during a load, an event of a kind that writes into the transcript is held,
  // and so are prompts; the held events are handed on once the history is on screen.
  void attach(EventFlow& flow) override { flow_ = &flow; }
  bool hold(const engine::Event& event) override;
  bool holds_prompts() const override { return loading_; }
  // Calls `callback` once no conversation is loading: now, or after the load's held events.
  void when_loaded(std::function<void()> callback);
  // One poll of the timer.
  void tick();
  // The worker's result for the load of `generation`, whose lines go to the view; a result
  // of an earlier load is dropped.
  void read(unsigned generation, History history);

  bool loading() const { return loading_; }
  // Monotonic seconds now; the steady clock unless a test sets another.
  std::function<double()> clock;

 private:
  void finish(unsigned generation);

  FrameSurface& surface_;
  LoadView& view_;
  EventFlow* flow_ = nullptr;
  rewind_points::Checkpoints& points_;
  bool loading_ = false;
  unsigned generation_ = 0;
  std::vector<engine::Event> held_;
  double started_ = 0, last_sound_ = 0, last_sentence_ = 0;
  bool said_first_ = false;
  std::vector<std::function<void()>> waiting_;
};

// The events a load holds: errors, results, thinking, tool use and results, replies.
bool held_during_load(const engine::Event& event);

namespace resume_trace {

// The two halves of a resume: the history on screen, and Claude Code ready.
enum class Half { drawn, ready };

// Starts a trace now and writes "--- {what}"; replaces a trace still running.
void begin(const std::string& what);
// Writes the seconds since `begin` and the step, while a trace runs; else nothing.
void mark(const std::string& step);
// Marks the step and ends that half; once both are over, writes "--- both halves are
// over" and ends the trace.
void finished(Half half, const std::string& step);
// The seconds as a mark writes them: two decimals right-aligned in six characters, "s".
std::string seconds_text(double seconds);

}  // namespace resume_trace

}  // namespace vellora
