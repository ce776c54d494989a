// The main window: time from building it to "Ready" with fake_claude as Claude Code, and
// the memory of an idle window after a 200-message conversation (peak resident set).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <wx/app.h>
#include <wx/init.h>

#include "engine/engine.h"
#include "gui_bench_main.h"
#include "engine/engine_harness.h"
#include "store/store_fixture.h"
#include "ui/gui_util.h"
#include "ui/main_frame.h"

using namespace vellora;
using json = nlohmann::json;

namespace {

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// A window on `folder` with fake_claude, shown and waited for until "Ready".
ui::MainFrame* open_ready_window(const test::TempFolder& folder, benchmark::State& state) {
  ui::MainFrameOptions options;
  options.cwd = folder.str();
  options.cli_path = test::fake_claude_path();
  auto* frame = new ui::MainFrame(options);
  frame->Show();
  if (!test::pump_until([&] { return frame->state_field() == "Ready"; }, 30)) state.SkipWithError("never ready");
  return frame;
}

void close_window(ui::MainFrame* frame) {
  frame->close_for_good();
  test::pump();
  engine::wait_for_shutdowns(std::chrono::seconds(20));
}

void BM_WindowToReady(benchmark::State& state) {
  test::TempFolder folder;
  test::write_scenario(folder.path(), {test::handshake()});
  for (auto _ : state) {
    auto* frame = open_ready_window(folder, state);
    state.PauseTiming();
    close_window(frame);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowToReady)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IdleWindowAfter200Messages(benchmark::State& state) {
  test::TempFolder folder;
  test::write_scenario(folder.path(), {test::handshake()});
  for (auto _ : state) {
    auto* frame = open_ready_window(folder, state);
    for (int i = 0; i < 200; ++i) {
      frame->apply_event(engine::ev::Busy{true});
      frame->apply_event(engine::ev::AssistantText{
          "Reply " + std::to_string(i) + ": here is **some** text with `code` and a list:\n- one\n- two", false});
      engine::ev::Result done;
      done.reason = "completed";
      frame->apply_event(done);
      frame->apply_event(engine::ev::Busy{false});
    }
    test::pump();
    state.counters["peak_rss_MB"] = peak_rss_mb();
    close_window(frame);
  }
}
BENCHMARK(BM_IdleWindowAfter200Messages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  vellora::testing::set_env("LOCALAPPDATA", (std::filesystem::temp_directory_path() / "vellora-bench-window").string());
  return vellora::bench::run_gui_benchmarks(argc, argv, "bench_window");
}
