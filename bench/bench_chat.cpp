// Conversation text: markdown to styled runs to RTF throughput on a 1 MB reply, laying
// out a 5,000-message transcript, and the cost of adding one message to a long
// transcript compared with a short one (it must not grow with the transcript).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "chat/markdown.h"
#include "chat/rtf.h"
#include "chat/transcript.h"

namespace {

using namespace vellora::chat;

const rtf::Colours PALETTE = {{"text", {30, 30, 30}},
                              {"claude", {0, 90, 160}},
                              {"you", {120, 60, 0}},
                              {"meta", {100, 100, 100}},
                              {"error", {180, 0, 0}}};

// A reply that looks like Claude's: headings, paragraphs with inline styles and links,
// lists, a table and a code block, with some text outside ASCII.
const std::string& reply_1mb() {
  static const std::string text = [] {
    const std::string part =
        "## Changes to the parser\n\n"
        "The **line reader** now keeps partial lines across reads, so a record split by the pipe is "
        "reassembled before it is parsed. See [the notes](https://example.com/notes) and "
        "https://example.com/issues/42 for the background; the `max_line` limit stays at 10 MiB.\n\n"
        "- `read_some` returns what is available \xE2\x80\x94 never blocks past the deadline\n"
        "- *blank* lines are skipped, and so are lines that are not JSON\n"
        "  - nested: a bad record is logged once \xF0\x9F\x91\x8D\n"
        "1. build\n2. test\n\n"
        "| Case | Result |\n|---|:---:|\n| empty | skipped |\n| split | joined |\n\n"
        "```cpp\nstd::size_t n = reader.read_some(buffer);\nif (n == 0) return;\n```\n\n";
    std::string s;
    while (s.size() < (1u << 20)) s += part;
    return s;
  }();
  return text;
}

void BM_MarkdownToRunsToRtf(benchmark::State& state) {
  const std::string& text = reply_1mb();
  for (auto _ : state) {
    const Rendered r = render(text);
    const std::string doc = rtf::document(r.runs, "Segoe UI", 10.5, PALETTE);
    benchmark::DoNotOptimize(doc.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkdownToRunsToRtf)->Unit(benchmark::kMillisecond);

void BM_MarkdownToRuns(benchmark::State& state) {
  const std::string& text = reply_1mb();
  for (auto _ : state) benchmark::DoNotOptimize(render(text).length);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkdownToRuns)->Unit(benchmark::kMillisecond);

void BM_RunsToRtf(benchmark::State& state) {
  const std::string& text = reply_1mb();
  const Rendered r = render(text);
  for (auto _ : state) benchmark::DoNotOptimize(rtf::document(r.runs, "Segoe UI", 10.5, PALETTE).size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RunsToRtf)->Unit(benchmark::kMillisecond);

// Outside text nested without limit: 100,000 brackets, backticks or asterisks.
void BM_HostileNesting(benchmark::State& state) {
  const std::size_t n = 100000;
  const std::string texts[] = {std::string(n, '[') + "a](https://x" + std::string(n, ')'), std::string(n, '`'),
                               std::string(n, '*') + "a" + std::string(n, '*'),
                               std::string(n, '_') + "a" + std::string(n, '_')};
  const std::string& text = texts[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(render(text).length);
  state.SetLabel(std::string(1, text[0]) + " x 100000");
}
BENCHMARK(BM_HostileNesting)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// One exchange of a conversation: a prompt, a tool request and result, and a reply.
void add_exchange(Transcript& t, int i) {
  t.add("You", "Please look at file " + std::to_string(i) + " and fix the failing test.");
  t.add("Claude (tool)", "Read src/module_" + std::to_string(i) + ".cpp");
  t.add("Tool result", "     1\tint main() {\n     2\t  return 0;\n     3\t}\n");
  t.add("Claude", "I found it: `parse` **drops** the last line. Fixed in [module](https://example.com/" +
                      std::to_string(i) + ").\n\n- read the rest\n- test it\n```cpp\nflush();\n```");
}

Transcript transcript_of(int messages) {
  Transcript t;
  for (int i = 0; i < messages / 4; ++i) add_exchange(t, i);
  return t;
}

void BM_Layout5000Messages(benchmark::State& state) {
  Transcript t = transcript_of(5000);
  for (auto _ : state) benchmark::DoNotOptimize(t.layout().size());
  state.counters["messages"] = static_cast<double>(t.messages().size());
}
BENCHMARK(BM_Layout5000Messages)->Unit(benchmark::kMillisecond);

void BM_Layout5000MessagesToRtf(benchmark::State& state) {
  Transcript t = transcript_of(5000);
  for (auto _ : state) benchmark::DoNotOptimize(rtf::document(t, "Segoe UI", 10.5, PALETTE).size());
}
BENCHMARK(BM_Layout5000MessagesToRtf)->Unit(benchmark::kMillisecond);

// Adding message 50 and message 5,000 to a growing transcript, each add timed alone
// over the 20 adds around it in every round; the counters are medians, so a thread
// preempted on a busy machine does not pass for a slow add. `ratio` is late over early.
void BM_AddMessage50Versus5000(benchmark::State& state) {
  const std::string reply =
      "I found it: `parse` **drops** the last line. Fixed in [module](https://example.com/x).\n\n"
      "- read the rest\n- test it\n```cpp\nflush();\n```";
  std::vector<double> early, late;
  for (auto _ : state) {
    Transcript t;
    double spent = 0;
    for (int n = 1; n <= 5010; ++n) {
      const bool timed = (n > 40 && n <= 60) || (n > 4990);
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(t.add("Claude", reply));
      if (!timed) continue;
      const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
      (n <= 60 ? early : late).push_back(ns);
      spent += ns;
    }
    state.SetIterationTime(spent / 1e9);
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double a = median(early), b = median(late);
  state.counters["add50_ns"] = a;
  state.counters["add5000_ns"] = b;
  state.counters["ratio"] = b / a;
}
BENCHMARK(BM_AddMessage50Versus5000)->UseManualTime()->Iterations(30)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
