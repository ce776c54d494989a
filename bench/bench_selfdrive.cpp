// Self Drive's readings on the simulated desktop: the numbered control list of a window as
// its element count grows (250 is a busy dialog or web form), and pictures per second of a
// full-HD window scaled to the long edge Claude is sent.
#include <benchmark/benchmark.h>

#include "platform/posix/simulated_desktop.h"
#include "selfdrive/controls.h"
#include "selfdrive/pictures.h"
#include "selfdrive/uia_words.h"

namespace {

namespace sim = vellora::platform::simulated;
using namespace vellora::selfdrive;

// A window of `count` elements: rows of a label, a button and an edit in groups.
vellora::platform::WindowHandle form(int count) {
  sim::clear_desktop();
  const auto w = sim::add_window({.title = "Form", .client = vellora::platform::ClientFrame{0, 0, 1200, 900}});
  sim::Element root{.control_type = CONTROL_WINDOW, .name = "Form"};
  sim::Element group{.control_type = CONTROL_GROUP, .name = "Fields"};
  for (int i = 0; i < count; ++i) {
    const int y = (i * 3) % 880;
    const vellora::platform::ScreenRect rect{10, y, 300, y + 18};
    switch (i % 3) {
      case 0:
        group.children.push_back({.control_type = CONTROL_TEXT, .name = "Label " + std::to_string(i), .rect = rect});
        break;
      case 1:
        group.children.push_back(
            {.control_type = CONTROL_BUTTON, .name = "Button " + std::to_string(i), .rect = rect, .invokable = true});
        break;
      default:
        group.children.push_back({.control_type = CONTROL_EDIT,
                                  .name = "Field " + std::to_string(i),
                                  .rect = rect,
                                  .value = "value " + std::to_string(i)});
        break;
    }
  }
  root.children.push_back(group);
  sim::set_elements(w, root);
  return w;
}

void NumberedControlList(benchmark::State& state) {
  const auto w = form(static_cast<int>(state.range(0)));
  std::size_t lines = 0;
  for (auto _ : state) {
    const std::vector<Found> found = read_window(w);
    for (const Found& f : found) lines += f.describe().size();
    benchmark::DoNotOptimize(lines);
  }
  state.SetComplexityN(state.range(0));
  state.counters["elements"] = static_cast<double>(state.range(0));
}
BENCHMARK(NumberedControlList)->Arg(25)->Arg(250)->Arg(1000)->Arg(4000)->Complexity();

void PicturesPerSecond(benchmark::State& state) {
  sim::clear_desktop();
  vellora::platform::Pixels drawing = sim::solid(1920, 1080, 30, 60, 90);
  for (std::size_t i = 0; i < drawing.bgra.size(); i += 4 * 37) drawing.bgra[i] = static_cast<char>(i);
  const auto w = sim::add_window(
      {.title = "Canvas", .client = vellora::platform::ClientFrame{0, 0, 1920, 1080}, .pixels = drawing});
  std::vector<std::pair<int, Box>> marks;
  for (int i = 0; i < 40; ++i) marks.emplace_back(i + 1, Box{i * 40, 100, i * 40 + 30, 130});
  for (auto _ : state) {
    const Shot shot = grab(w, VISION_LONG_EDGE, true, marks);
    benchmark::DoNotOptimize(shot.png.size());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PicturesPerSecond)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
