#include "window_logic/main_window/history_load.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>

#include "chat/transcript.h"
#include "conversation/rewind_points.h"
#include "store/applog.h"
#include "window_logic/main_window/main_frame.h"

namespace vellora {
namespace {

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool held_during_load(const engine::Event& event) {
  namespace ev = engine::ev;
  return std::holds_alternative<ev::Error>(event) || std::holds_alternative<ev::Result>(event) ||
         std::holds_alternative<ev::Thinking>(event) || std::holds_alternative<ev::ToolUse>(event) ||
         std::holds_alternative<ev::ToolResult>(event) || std::holds_alternative<ev::AssistantText>(event);
}

HistoryLoad::HistoryLoad(FrameSurface& surface, LoadView& view, rewind_points::Checkpoints& points)
    : clock(steady_seconds), surface_(surface), view_(view), points_(points) {}

void HistoryLoad::start(const std::string& session_id, const std::string& folder, const std::string& preface) {
  const unsigned generation = ++generation_;
  loading_ = true;
  held_.clear();
  const double now = clock();
  started_ = last_sound_ = last_sentence_ = now;
  said_first_ = false;
  surface_.set_status("Loading previous conversation");
  surface_.show_elapsed(0);
  if (!preface.empty()) surface_.say(preface);
  view_.start_load_timer();
  view_.read_history(session_id, folder, generation);
}

void HistoryLoad::cancel() {
  if (!loading_) return;
  ++generation_;
  loading_ = false;
  held_.clear();
  view_.stop_load_timer();
  surface_.show_elapsed(std::nullopt);
}

bool HistoryLoad::hold(const engine::Event& event) {
  if (!loading_ || !held_during_load(event)) return false;
  held_.push_back(event);
  return true;
}

void HistoryLoad::when_loaded(std::function<void()> callback) {
  if (!loading_) {
    callback();
    return;
  }
  waiting_.push_back(std::move(callback));
}

void HistoryLoad::tick() {
  if (!loading_) return;
  const double now = clock();
  surface_.show_elapsed(static_cast<long>(now - started_));
  if (now - last_sound_ >= LOAD_TICK_S) {
    last_sound_ = now;
    surface_.play_heartbeat();
  }
  const bool first_due = !said_first_ && now - started_ >= LOAD_FIRST_SPEECH_S;
  const bool later_due = said_first_ && now - last_sentence_ >= LOAD_SPEECH_EVERY_S;
  if (first_due || later_due) {
    last_sentence_ = now;
    surface_.say(said_first_ ? LOAD_LATER_SENTENCE : LOAD_FIRST_SENTENCE);
    said_first_ = true;
  }
}

void HistoryLoad::read(unsigned generation, History history) {
  if (generation != generation_ || !loading_) return;
  resume_trace::mark("drawing starts");
  for (const auto& [uuid, text] : history.points) points_.add(uuid, text);
  std::vector<SpeakerLine> lines;
  if (history.error.empty()) {
    lines = std::move(history.lines);
  } else {
    lines.emplace_back(chat::label_of(chat::Who::error), "Could not load history: " + history.error);
  }
  lines.emplace_back(chat::label_of(chat::Who::system), LOAD_END_LINE);
  view_.draw_history(lines, LOAD_DONE_SENTENCE, [this, generation] { finish(generation); });
}

void HistoryLoad::finish(unsigned generation) {
  if (generation != generation_ || !loading_) return;
  resume_trace::finished(resume_trace::Half::drawn, "on screen, and the load is over");
  loading_ = false;
  view_.stop_load_timer();
  surface_.show_elapsed(std::nullopt);
  surface_.set_status("Ready");
  auto held = std::move(held_);
  held_.clear();
  if (flow_) {
    for (const auto& event : held) flow_->pass_on(event);
    flow_->resume();
  }
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& callback : waiting) callback();
}

namespace resume_trace {
namespace {

struct Trace {
  std::mutex lock;
  std::optional<double> started;
  std::set<Half> outstanding;
};

Trace& trace() {
  static Trace t;
  return t;
}

void write_mark(Trace& t, const std::string& step) {
  log_line("resume", seconds_text(steady_seconds() - *t.started) + "  " + step);
}

}  // namespace

std::string seconds_text(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%6.2fs", seconds);
  return buffer;
}

void begin(const std::string& what) {
  Trace& t = trace();
  std::lock_guard guard(t.lock);
  t.started = steady_seconds();
  t.outstanding = {Half::drawn, Half::ready};
  log_line("resume", "--- " + what);
}

void mark(const std::string& step) {
  Trace& t = trace();
  std::lock_guard guard(t.lock);
  if (t.started) write_mark(t, step);
}

void finished(Half half, const std::string& step) {
  Trace& t = trace();
  std::lock_guard guard(t.lock);
  if (!t.started) return;
  write_mark(t, step);
  t.outstanding.erase(half);
  if (t.outstanding.empty()) {
    write_mark(t, "--- both halves are over");
    t.started.reset();
  }
}

}  // namespace resume_trace

}  // namespace vellora
