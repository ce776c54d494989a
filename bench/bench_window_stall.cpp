// How long the main window's event loop is held by a long conversation: the longest stall
// of the loop while a reply arrives from fake_claude as Claude Code, and the time to resume a
// saved conversation until "Previous conversation loaded" is said, with the longest stall
// and the longest wait of a posted call until the toolkit has nothing left to do. Each for 2 MB and for 20 KB, of the same text (a line in three with a link),
// with the 2 MB figure's ratio to the 20 KB one in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "agent_sdk/sessions.h"
#include "engine/engine.h"
#include "gui_bench_main.h"
#include "platform/environment.h"
#include "ui/chat_text.h"
#include "ui/main_window/native_transcript.h"
#include "ui/posix/notice_record.h"
#include "window_bench.h"
#include "window_logic/main_window/history_load.h"

using namespace vellora;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* SAVED = "77777777-7777-4777-8777-777777777777";

// Markdown of about `bytes` bytes: numbered lines, every third one with a link.
std::string reply_text(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    text += "Line " + std::to_string(i) + " of the reply, with **some** words and `code`";
    if (i % 3 == 0) text += " and https://example.com/page/" + std::to_string(i);
    text += "\n";
  }
  return text;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The period of the probe below.
constexpr int PROBE_MS = 5;

struct Stall {
  double longest_ms = -1;  // the longest the loop was held, until it had nothing left to do
  double posted_ms = -1;   // the longest a posted call (how the engine's events come) waited
  double done_ms = -1;     // from the start until `done()` held
};

// Runs the toolkit's own event loop until `done()` holds and the loop has nothing left to do
// (the toolkit's layout of the text included), and answers the longest time it was held
// meanwhile. A timer due every PROBE_MS is served at the priority of input events, whatever
// else (layout, drawing, posted calls) waits: the longest gap between its ticks, less its
// period, is the longest a key would have waited. Posted calls wait behind the toolkit's
// idle work as well: one is kept waiting all the while, to time that too.
Stall longest_stall_until(const std::function<bool()>& done, double seconds, benchmark::State& state,
                          Clock::time_point started) {
  wxGUIEventLoop loop;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  Stall stall;
  double longest = 0;
  double posted = 0;
  bool late = false;
  bool waiting = false;
  auto alive = std::make_shared<bool>(true);
  auto last = Clock::now();
  wxTimer probe;
  probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const auto now = Clock::now();
    longest = std::max(longest, ms(now - last) - PROBE_MS);
    last = now;
    late = now > end;
    if (stall.done_ms < 0 && done()) stall.done_ms = ms(now - started);
    if (late || (stall.done_ms >= 0 && !waiting && !loop.Pending())) {
      loop.Exit();
      return;
    }
    if (waiting) return;
    waiting = true;
    std::weak_ptr<bool> a = alive;
    wxTheApp->CallAfter([a, now, &posted, &waiting] {
      if (a.expired()) return;
      posted = std::max(posted, ms(Clock::now() - now));
      waiting = false;
    });
  });
  probe.Start(PROBE_MS);
  loop.Run();
  probe.Stop();
  alive.reset();
  if (late) {
    state.SkipWithError(stall.done_ms < 0 ? "never done" : "never settled");
    return stall;
  }
  stall.longest_ms = longest;
  stall.posted_ms = posted;
  return stall;
}

bool said(const std::string& text) {
  for (const auto& n : ui::recorded_notices()) {
    if (n.text.find(text) != std::string::npos) return true;
  }
  return false;
}

using bench::close_window;
using bench::open_window;

// The figures of each size, for the ratio of the largest to the smallest.
std::map<std::string, std::map<std::size_t, double>>& figures() {
  static std::map<std::string, std::map<std::size_t, double>> all;
  return all;
}

void note(benchmark::State& state, const std::string& what, double value) {
  const auto size = static_cast<std::size_t>(state.range(0));
  auto& by_size = figures()[what];
  by_size[size] = value;
  state.counters[what] = value;
  if (by_size.size() > 1 && by_size.begin()->second > 0) {
    state.counters[what + "_ratio"] = by_size.rbegin()->second / by_size.begin()->second;
  }
}

void BM_LongestStallWhileAReplyArrives(benchmark::State& state) {
  test::TempFolder folder;
  const std::string text = reply_text(static_cast<std::size_t>(state.range(0)));
  test::write_scenario(folder.path(), {test::handshake(),
                                       {{"expect", "user"}, {"echo", "11111111-2222-3333-4444-555555555555"}},
                                       test::assistant(text),
                                       {{"send",
                                         {{"type", "result"},
                                          {"subtype", "success"},
                                          {"is_error", false},
                                          {"num_turns", 1},
                                          {"terminal_reason", "completed"}}}}});
  for (auto _ : state) {
    auto* frame = open_window(folder, std::nullopt);
    if (!test::pump_until([&] { return frame->state_field() == "Ready"; }, 30)) {
      state.SkipWithError("never ready");
      close_window(frame);
      break;
    }
    // Done once the prompt and the reply are both on screen, and the turn has ended.
    const std::size_t before = frame->transcript().model().messages().size();
    const auto started = Clock::now();
    frame->logic().on_send("tell me everything");
    const Stall stall = longest_stall_until(
        [&] { return frame->transcript().model().messages().size() > before + 1 && frame->state_field() == "Ready"; },
        120, state, started);
    note(state, "reply_longest_stall_ms", stall.longest_ms);
    note(state, "reply_posted_wait_ms", stall.posted_ms);
    note(state, "reply_shown_ms", stall.done_ms);
    close_window(frame);
  }
}
BENCHMARK(BM_LongestStallWhileAReplyArrives)
    ->Arg(20 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_ResumeALongConversation(benchmark::State& state) {
  test::TempFolder folder, config;
  platform::set_env_var("CLAUDE_CONFIG_DIR", config.str());
  const auto dir =
      config.path() / "projects" / sdk::project_folder_name(std::filesystem::canonical(folder.path()).string());
  std::filesystem::create_directories(dir);
  {
    // Turns of a question and a reply of about 20 KB each, to the size asked.
    const std::string reply = reply_text(20 * 1024);
    std::ofstream out(dir / (std::string(SAVED) + ".jsonl"));
    std::size_t written = 0;
    std::string parent;
    for (int i = 0; written < static_cast<std::size_t>(state.range(0)); ++i) {
      const std::string u = "u" + std::to_string(i), a = "a" + std::to_string(i);
      const std::string lines =
          json{{"type", "user"},
               {"uuid", u},
               {"parentUuid", parent.empty() ? json(nullptr) : json(parent)},
               {"message", {{"role", "user"}, {"content", "Question " + std::to_string(i)}}}}
              .dump() +
          "\n" +
          json{{"type", "assistant"},
               {"uuid", a},
               {"parentUuid", u},
               {"message", {{"role", "assistant"}, {"content", {{{"type", "text"}, {"text", reply}}}}}}}
              .dump() +
          "\n";
      out << lines;
      written += lines.size();
      parent = a;
    }
  }
  test::write_scenario(folder.path(), {test::handshake()});
  for (auto _ : state) {
    ui::clear_recorded_notices();
    const auto started = Clock::now();
    auto* frame = open_window(folder, std::string(SAVED));
    const Stall stall = longest_stall_until([&] { return said("Previous conversation loaded"); }, 120, state, started);
    note(state, "resumed_ms", stall.done_ms);
    note(state, "resume_longest_stall_ms", stall.longest_ms);
    note(state, "resume_posted_wait_ms", stall.posted_ms);
    close_window(frame);
  }
  platform::set_env_var("CLAUDE_CONFIG_DIR", std::nullopt);
}
BENCHMARK(BM_ResumeALongConversation)
    ->Arg(20 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  vellora::bench::use_set_up_profile("vellora-bench-window-stall");
  return vellora::bench::run_gui_benchmarks(argc, argv, "bench_window_stall");
}
