// What users feel of the engine: the time from start to `ready` against fake_claude (and
// the real Claude Code when installed), as a ratio to the program's own answer to
// initialize; message-stream throughput on a recorded ~50 MB stream, as a ratio to a plain
// `cat` of the same bytes through a pipe; and line-to-callback latency under full load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "platform/process.h"

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

std::string fake_claude() { return std::string(VELLORA_TEST_BIN_DIR) + "/tests/fake_claude/fake_claude"; }

std::string real_claude() {
  const char* deps = std::getenv("VELLORA_DEPS");
  fs::path p = fs::path(deps ? deps : "/opt/vellora-deps") /
               "claude-code/node_modules/@anthropic-ai/claude-code-linux-x64/claude";
  return fs::exists(p) ? p.string() : std::string();
}

fs::path fresh_folder(const std::string& tag) {
  std::random_device rd;
  auto p = fs::temp_directory_path() / ("vellora-bench-" + tag + "-" + std::to_string(rd()));
  fs::create_directories(p);
  return p;
}

void write_scenario(const fs::path& folder, const std::vector<json>& steps) {
  std::ofstream f(folder / "scenario.jsonl");
  for (const auto& s : steps) f << s.dump() << "\n";
}

const json kHandshake = {{"handshake", {{"models", json::array({{{"value", "default"}}})}}}};

// Counts events and wakes a waiter once a kind has been seen `want` times.
struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  std::string kind;
  long want = 1;
  long seen = 0;
  void event(const std::string& k) {
    if (k != kind) return;
    std::lock_guard lock(m);
    if (++seen >= want) cv.notify_all();
  }
  bool wait(std::chrono::seconds bound) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, bound, [&] { return seen >= want; });
  }
};

vellora::engine::PermissionHandler allow_all() {
  return [](std::string, json, json) -> asio::awaitable<json> { co_return json(true); };
}

// Starts the program directly and times its answer to initialize.
double raw_initialize_seconds(const std::string& exe, const fs::path& cwd) {
  vellora::platform::SpawnOptions o;
  o.argv = {exe, "--output-format", "stream-json", "--input-format", "stream-json", "--verbose"};
  o.cwd = cwd.string();
  const auto t0 = Clock::now();
  auto r = vellora::platform::spawn(o);
  if (!r) return -1;
  r.process->write_stdin(R"({"type":"control_request","request_id":"r1","request":{"subtype":"initialize"}})"
                         "\n");
  std::string got;
  char buf[65536];
  double seconds = -1;
  while (std::size_t n = r.process->read_stdout(buf, sizeof buf)) {
    got.append(buf, n);
    if (got.find("\"control_response\"") != std::string::npos &&
        got.find('\n', got.find("\"control_response\"")) != std::string::npos) {
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      break;
    }
  }
  r.process->close_stdin();
  if (!r.process->wait_for(3s)) r.process->kill();
  r.process->cancel_reads();
  r.process->wait();
  return seconds;
}

double engine_ready_seconds(const std::string& exe, const fs::path& cwd) {
  Waiter ready;
  ready.kind = "ready";
  vellora::engine::EngineSettings s;
  s.cwd = cwd.string();
  s.cli_path = exe;
  auto engine = std::make_unique<vellora::engine::Engine>(
      [&](const vellora::engine::Event& e) { ready.event(vellora::engine::kind_name(e)); }, allow_all(), s);
  const auto t0 = Clock::now();
  engine->start();
  const bool ok = ready.wait(60s);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  engine->shutdown();
  engine.reset();
  vellora::engine::wait_for_shutdowns(20s);
  return ok ? seconds : -1;
}

void start_to_ready(benchmark::State& state, const std::string& exe) {
  if (exe.empty()) {
    state.SkipWithError("Claude Code is not installed");
    return;
  }
  auto folder = fresh_folder("ready");
  write_scenario(folder, {kHandshake});
  double engine_total = 0, raw_total = 0;
  long n = 0;
  for (auto _ : state) {
    const double raw = raw_initialize_seconds(exe, folder);
    const double ours = engine_ready_seconds(exe, folder);
    if (raw < 0 || ours < 0) {
      state.SkipWithError("no answer");
      break;
    }
    state.SetIterationTime(ours);
    raw_total += raw;
    engine_total += ours;
    ++n;
  }
  if (n) {
    state.counters["raw_initialize_ms"] = raw_total / n * 1000;
    state.counters["start_to_ready_ms"] = engine_total / n * 1000;
    state.counters["overhead_ms"] = (engine_total - raw_total) / n * 1000;
    state.counters["ratio"] = engine_total / raw_total;
  }
  fs::remove_all(folder);
}

void BM_StartToReady_Fake(benchmark::State& state) { start_to_ready(state, fake_claude()); }
void BM_StartToReady_RealCli(benchmark::State& state) {
  // Claude Code refuses one of the session's switches to root unless told it is sandboxed.
  if (::geteuid() == 0) ::setenv("IS_SANDBOX", "1", 1);
  start_to_ready(state, real_claude());
}

// ~50 MB of 783-byte assistant messages, the shape of a long reply stream.
constexpr long kStreamLines = 64000;

fs::path recorded_stream(const fs::path& folder) {
  auto path = folder / "stream.jsonl";
  std::ofstream f(path, std::ios::binary);
  const std::string head =
      R"({"type":"assistant","session_id":"s","parent_tool_use_id":null,"uuid":"u","message":{"id":"m","model":"claude-test","role":"assistant","content":[{"type":"text","text":")";
  const std::string tail = R"("}]}})";
  for (long i = 0; i < kStreamLines; ++i) {
    std::string text = "line " + std::to_string(i) + " ";
    text.append(783 - head.size() - tail.size() - text.size() - 1, 'x');
    f << head << text << tail << "\n";
  }
  return path;
}

double cat_seconds(const fs::path& file) {
  vellora::platform::SpawnOptions o;
  o.argv = {"cat", file.string()};
  const auto t0 = Clock::now();
  auto r = vellora::platform::spawn(o);
  if (!r) return -1;
  std::vector<char> buf(65536);
  std::size_t lines = 0;
  while (std::size_t n = r.process->read_stdout(buf.data(), buf.size())) {
    lines += static_cast<std::size_t>(std::count(buf.data(), buf.data() + n, '\n'));
  }
  r.process->wait();
  benchmark::DoNotOptimize(lines);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Plays the folder's scenario once: starts an engine, sends a prompt once ready, and waits
// for `lines` assistant texts, each also given to `on_text`. Answers the seconds from the
// prompt to the last text, or nothing when the stream did not arrive.
std::optional<double> play_stream(const fs::path& folder, long lines,
                                  const std::function<void(const json&)>& on_text = nullptr) {
  Waiter ready, texts;
  ready.kind = "ready";
  texts.kind = "assistant_text";
  texts.want = lines;
  vellora::engine::EngineSettings s;
  s.cwd = folder.string();
  s.cli_path = fake_claude();
  auto engine = std::make_unique<vellora::engine::Engine>(
      [&](const vellora::engine::Event& e) {
        const std::string k = vellora::engine::kind_name(e);
        ready.event(k);
        if (on_text && k == "assistant_text") on_text(vellora::engine::to_json(e));
        texts.event(k);
      },
      allow_all(), s);
  engine->start();
  ready.wait(30s);
  const auto t0 = Clock::now();
  engine->send("go");
  const bool ok = texts.wait(120s);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  engine->shutdown();
  engine.reset();
  vellora::engine::wait_for_shutdowns(20s);
  if (!ok) return std::nullopt;
  return seconds;
}

void BM_StreamThroughput(benchmark::State& state) {
  auto folder = fresh_folder("stream");
  const auto file = recorded_stream(folder);
  const double bytes = static_cast<double>(fs::file_size(file));
  write_scenario(folder, {kHandshake, {{"expect", "user"}}, {{"cat_file", file.string()}}});
  const double cat = cat_seconds(file);
  double total = 0;
  long n = 0;
  for (auto _ : state) {
    auto seconds = play_stream(folder, kStreamLines);
    if (!seconds) {
      state.SkipWithError("the stream did not arrive");
      break;
    }
    state.SetIterationTime(*seconds);
    total += *seconds;
    ++n;
  }
  if (n) {
    state.counters["MB_per_s"] = bytes / (total / n) / 1e6;
    state.counters["events_per_s"] = kStreamLines / (total / n);
    state.counters["cat_MB_per_s"] = bytes / cat / 1e6;
    state.counters["ratio_to_cat"] = cat / (total / n);
  }
  fs::remove_all(folder);
}

void BM_LineToCallbackLatency(benchmark::State& state) {
  auto folder = fresh_folder("latency");
  constexpr int kLines = 100000;
  write_scenario(folder, {kHandshake, {{"expect", "user"}}, {{"flood", kLines}, {"line_bytes", 783}}});
  std::vector<double> lat;
  lat.reserve(kLines);
  for (auto _ : state) {
    lat.clear();
    auto seconds = play_stream(folder, kLines, [&](const json& p) {
      // Each text starts with the moment fake_claude wrote its line.
      const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
      const std::string& text = p["text"].get_ref<const std::string&>();
      lat.push_back(static_cast<double>(now - std::stoll(text.substr(2))) / 1e6);
    });
    if (!seconds) {
      state.SkipWithError("the stream did not arrive");
      break;
    }
    state.SetIterationTime(*seconds);
  }
  if (!lat.empty()) {
    std::sort(lat.begin(), lat.end());
    state.counters["p50_ms"] = lat[lat.size() / 2];
    state.counters["p99_ms"] = lat[lat.size() * 99 / 100];
    state.counters["max_ms"] = lat.back();
  }
  fs::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_StartToReady_Fake)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToReady_RealCli)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamThroughput)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineToCallbackLatency)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
