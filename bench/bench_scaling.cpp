// A guard against super-linear text handling: each hostile shape of a reply (links that
// never close, a table with a long header over many rows, runs of brackets) rendered and
// spoken at 100 KB and at 1 MB. Each benchmark reports the ratio of the two times, which
// stays near 10 while the work grows linearly (somewhat above where 1 MB no longer fits
// the caches; a quadratic scan gives about 100), and the size of what each size produced.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

#include "chat/markdown.h"
#include "chat/reply_speech.h"

namespace {

using namespace vellora::chat;

constexpr std::size_t SMALL = 100 * 1024;
constexpr std::size_t LARGE = 1024 * 1024;

std::string repeated(const std::string& unit, std::size_t size) {
  std::string s;
  s.reserve(size + unit.size());
  while (s.size() < size) s += unit;
  return s;
}

// The shapes, each `size` bytes or a little more.
std::string links_to_nowhere(std::size_t size) { return repeated("[a](mailto:b", size); }
std::string web_links_to_nowhere(std::size_t size) { return repeated("[a](http://b", size); }
std::string nested_brackets(std::size_t size) { return std::string(size / 2, '[') + std::string(size / 2, ']'); }
std::string brackets_then_closings(std::size_t size) {
  return std::string(size / 2, '[') + repeated("](http://x", size / 2);
}
std::string long_header_table(std::size_t size) {
  std::string s = "| " + std::string(size / 4, 'h') + " |\n|---|\n";
  return s + repeated("| a |\n", size - s.size());
}

// The shortest of a few runs of `work`, in seconds, which the load of the machine
// lengthens least; `produced` is what the work answered.
double seconds_of(const std::function<std::size_t()>& work, std::size_t& produced) {
  double best = 0;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    produced = work();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run == 0 || took < best) best = took;
  }
  return best;
}

// Runs `process` on the shape at both sizes once an iteration and reports the ratio of
// the times and the bytes produced at each size.
void scaling(benchmark::State& state, std::string (*shape)(std::size_t), std::size_t (*process)(const std::string&)) {
  const std::string small = shape(SMALL), large = shape(LARGE);
  double small_time = 0, large_time = 0;
  std::size_t small_out = 0, large_out = 0;
  for (auto _ : state) {
    small_time += seconds_of([&] { return process(small); }, small_out);
    large_time += seconds_of([&] { return process(large); }, large_out);
  }
  state.counters["ratio"] = small_time > 0 ? large_time / small_time : 0;
  state.counters["out_100k"] = static_cast<double>(small_out);
  state.counters["out_1m"] = static_cast<double>(large_out);
}

std::size_t rendered_bytes(const std::string& text) {
  const Rendered r = render(text);
  std::size_t bytes = 0;
  for (const Run& run : r.runs) bytes += run.text.size();
  return bytes;
}

std::size_t spoken_bytes(const std::string& text) { return markdown_to_speech(text).size(); }

std::size_t chunked_bytes(const std::string& text) {
  std::size_t bytes = 0;
  for (const std::string& piece : chunks(text)) bytes += piece.size();
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    std::string (*make)(std::size_t);
  } shapes[] = {{"links_to_nowhere", links_to_nowhere},
                {"web_links_to_nowhere", web_links_to_nowhere},
                {"nested_brackets", nested_brackets},
                {"brackets_then_closings", brackets_then_closings},
                {"long_header_table", long_header_table}};
  const struct {
    const char* name;
    std::size_t (*run)(const std::string&);
  } steps[] = {{"Render", rendered_bytes}, {"Speak", spoken_bytes}, {"Chunks", chunked_bytes}};
  for (const auto& step : steps)
    for (const auto& shape : shapes)
      benchmark::RegisterBenchmark((std::string("BM_") + step.name + "/" + shape.name).c_str(),
                                   [make = shape.make, run = step.run](benchmark::State& s) { scaling(s, make, run); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
