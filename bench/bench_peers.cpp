// The peer pipe between real processes: a status request's round trip (p50 and p99, with
// the bare transport's round trip over the same endpoint as the baseline) and find() with
// 50 peers listening. The peers are copies of this program started with VB_PEER set.
#include <benchmark/benchmark.h>

#include "platform/detached_process.h"
#include "platform/environment.h"
#include "platform/peer_transport.h"
#include "platform/process_identity.h"
#include "platform/process_info.h"
#include "processes/peers.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace vellora;

class Window final : public peers::PeerHandler {
 public:
  std::optional<peers::StatusRecord> peer_status() override {
    return peers::StatusRecord{static_cast<int>(platform::current_process_id()), "Vellora 1 - Bench", false, false};
  }
  peers::PauseRecord peer_pause() override { return {}; }
  void peer_resume() override {}
};

// A peer: listens until its parent has gone.
int run_peer() {
  peers::serve(std::make_shared<Window>());
  const int parent = std::stoi(platform::env_var("VB_PARENT").value_or("0"));
  while (platform::process_of_this_user(parent)) std::this_thread::sleep_for(100ms);
  return 0;
}

// The peers started for the benchmarks, each listening once peers_of() returns.
std::vector<int>& peers_of(std::size_t count) {
  static std::vector<int> pids;
  auto env = platform::all_env_vars();
  env.emplace_back("VB_PEER", "1");
  env.emplace_back("VB_PARENT", std::to_string(platform::current_process_id()));
  const std::string self = platform::own_executable();
  const std::string log = (std::filesystem::temp_directory_path() / "vellora-bench-peers.log").string();
  while (pids.size() < count) {
    const int pid = platform::start_detached(self, env, "", log).pid;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!peers::status(pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    pids.push_back(pid);
  }
  return pids;
}

void report_percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_StatusRoundTrip(benchmark::State& state) {
  const int pid = peers_of(1).front();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto answer = peers::status(pid);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!answer) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(answer);
  }
  report_percentiles(state, micros);
}
BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMicrosecond);

// Baseline: the same connection, request and answer through the bare transport, with no
// JSON and no registry.
void BM_TransportRoundTripBaseline(benchmark::State& state) {
  const int pid = peers_of(1).front();
  const std::string name = peers::endpoint_prefix() + std::to_string(pid);
  std::vector<double> micros;
  std::string reply;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto connected = platform::connect_peer(name, pid, 20s);
    if (!connected.channel || !connected.channel->send(R"({"cmd":"status"})") ||
        connected.channel->receive(reply, peers::MAX_MESSAGE, 3s) != platform::PeerReceive::message) {
      state.SkipWithError("no answer");
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, micros);
}
BENCHMARK(BM_TransportRoundTripBaseline)->Unit(benchmark::kMicrosecond);

void BM_FindWith50Peers(benchmark::State& state) {
  peers_of(50);
  std::size_t found = 0;
  for (auto _ : state) {
    found = peers::find().size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["peers"] = static_cast<double>(found);
}
BENCHMARK(BM_FindWith50Peers)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (platform::env_var("VB_PEER")) return run_peer();
  // A user name of this run's own, so that only its peers are found.
  platform::set_env_var("USERNAME", "bench" + std::to_string(platform::current_process_id()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
