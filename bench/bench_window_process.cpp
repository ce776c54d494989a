// The whole program, started as the user starts it: from the moment the process is spawned
// on a project folder to its window being on screen (mapped on the X server), and to Claude
// Code (fake_claude) having connected, as the window's message-stream log records it. Every
// iteration is a fresh process with a fresh working folder; the window is closed as the user
// closes it, and the process must end. A second benchmark reads the memory of the program
// idle after 200 replies.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine_harness.h"

// Last: Xlib's macros (Bool, Status...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

std::optional<long> window_pid(Display* display, Window window) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> pid;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && count == 1 && format == 32) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

// A viewable top-level window of process `pid`, searched through the whole tree.
std::optional<Window> shown_window_of(Display* display, Window root, long pid) {
  Window parent = 0, root_back = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root_back, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (window_pid(display, children[i]) == pid && XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      found = children[i];
    } else {
      found = shown_window_of(display, children[i], pid);
    }
  }
  if (children) XFree(children);
  return found;
}

// Every record of the stream logs under `logs`.
std::vector<nlohmann::json> stream_records(const fs::path& logs) {
  std::vector<nlohmann::json> records;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(logs, error)) {
    if (entry.path().filename().string().rfind("stream", 0) != 0) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      auto record = nlohmann::json::parse(line, nullptr, false);
      if (record.is_object()) records.push_back(std::move(record));
    }
  }
  return records;
}

// The monotonic time of the first successful "connect" record in any stream log under `logs`.
std::optional<double> connected_at(const fs::path& logs) {
  for (const auto& record : stream_records(logs)) {
    if (record.value("ev", "") == "connect" && record.value("ok", false)) return record.value("mono", 0.0);
  }
  return std::nullopt;
}

void close_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// Waits up to `limit` for the child to end; kills it past that. True when it ended by itself.
bool reap(pid_t pid, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

// fake_claude under the name the locator takes, in a folder of its own.
struct ClaudeOnPath {
  ClaudeOnPath() {
    fs::copy_file(vellora::test::fake_claude_path(), bin.path() / "claude");
    fs::permissions(bin.path() / "claude", fs::perms::owner_all);
  }
  vellora::test::TempFolder bin;
};

// One start of the program on a fresh project folder playing `steps`, with a profile of its
// own, set up already and checked today, so that the window opens straight on its
// conversation.
struct ProgramRun {
  ProgramRun(Display* display, const ClaudeOnPath& claude, const std::vector<nlohmann::json>& steps) {
    fs::permissions(runtime.path(), fs::perms::owner_all);
    vellora::test::write_scenario(project.path(), steps);
    fs::create_directories(work.path() / "Vellora");
    std::ofstream(work.path() / "Vellora" / "settings.json") << nlohmann::json{
        {"onboarding_complete", true},
        {"projects_root", work.str()},
        {"last_update_check",
         static_cast<long long>(std::time(nullptr))}}.dump();
    std::vector<std::string> env = {"PATH=" + claude.bin.str() + ":" + std::string(std::getenv("PATH")),
                                    "LOCALAPPDATA=" + work.str(),
                                    "XDG_RUNTIME_DIR=" + runtime.str(),
                                    "HOME=" + work.str(),
                                    "VELLORA_STREAM_LOG=1",
                                    "DISPLAY=" + std::string(DisplayString(display))};
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back("XAUTHORITY=" + std::string(auth));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = std::string(VELLORA_TEST_BIN_DIR) + "/src/vellora";
    std::string arg0 = program, arg1 = "--folder", arg2 = project.str();
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    start = Clock::now();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid = 0;
  }
  fs::path logs() const { return work.path() / "Vellora" / "logs"; }

  vellora::test::TempFolder project, work, runtime;
  Clock::time_point start;
  pid_t pid = 0;
};

void BM_ProcessToWindowAndConnected(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  const ClaudeOnPath claude;
  double shown_total = 0, connected_total = 0;
  for (auto _ : state) {
    ProgramRun run(display, claude, {vellora::test::handshake()});
    const pid_t pid = run.pid;
    const auto start = run.start;
    if (pid == 0) {
      state.SkipWithError("the program did not start");
      break;
    }
    std::optional<Window> window;
    std::optional<double> shown, connected;
    const auto give_up = start + std::chrono::seconds(60);
    while ((!shown || !connected) && Clock::now() < give_up) {
      if (!shown && (window = shown_window_of(display, DefaultRootWindow(display), pid)))
        shown = seconds_since(start, Clock::now());
      if (!connected) {
        if (auto mono = connected_at(run.logs()))
          connected = *mono - std::chrono::duration<double>(start.time_since_epoch()).count();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!shown || !connected) {
      reap(pid, std::chrono::seconds(0));
      state.SkipWithError(shown ? "Claude Code never connected" : "the window never showed");
      break;
    }
    state.SetIterationTime(*shown);
    shown_total += *shown;
    connected_total += *connected;
    close_window(display, *window);
    if (!reap(pid, std::chrono::seconds(20))) {
      state.SkipWithError("the program did not end after its window closed");
      break;
    }
  }
  state.counters["window_shown_ms"] = benchmark::Counter(shown_total * 1000, benchmark::Counter::kAvgIterations);
  state.counters["connected_ms"] = benchmark::Counter(connected_total * 1000, benchmark::Counter::kAvgIterations);
  XCloseDisplay(display);
}
BENCHMARK(BM_ProcessToWindowAndConnected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// How many results the stream logs under `logs` record.
long results_logged(const fs::path& logs) {
  const auto records = stream_records(logs);
  return std::count_if(records.begin(), records.end(), [](const nlohmann::json& record) {
    return record.value("ev", "") == "msg" && record.value("type", "") == "result";
  });
}

// A figure of process `pid`'s memory from its /proc status ("VmRSS", "VmHWM", "RssAnon"), in MB.
double status_mb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// The program's own memory once it has shown 200 replies and gone idle: its resident set,
// its peak, and the anonymous part (heaps and stacks, without the pages of the libraries it
// maps, whose count moves with what other processes keep in the page cache).
void BM_IdleProgramAfter200Messages(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  constexpr int REPLIES = 200;
  std::vector<nlohmann::json> steps = {vellora::test::handshake()};
  for (int i = 0; i < REPLIES; ++i) {
    steps.push_back(vellora::test::assistant("Reply " + std::to_string(i) +
                                             ": here is **some** text with `code` and a list:\n- one\n- two"));
    steps.push_back({{"send",
                      {{"type", "result"},
                       {"subtype", "success"},
                       {"is_error", false},
                       {"num_turns", 1},
                       {"terminal_reason", "completed"}}}});
  }
  const ClaudeOnPath claude;
  for (auto _ : state) {
    ProgramRun run(display, claude, steps);
    if (run.pid == 0) {
      state.SkipWithError("the program did not start");
      break;
    }
    std::optional<Window> window;
    const auto give_up = run.start + std::chrono::seconds(60);
    while ((!window || results_logged(run.logs()) < REPLIES) && Clock::now() < give_up) {
      if (!window) window = shown_window_of(display, DefaultRootWindow(display), run.pid);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!window || results_logged(run.logs()) < REPLIES) {
      reap(run.pid, std::chrono::seconds(0));
      state.SkipWithError(window ? "the replies never all arrived" : "the window never showed");
      break;
    }
    // Idle: the window has drawn what the engine handed it.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    state.counters["rss_MB"] = status_mb(run.pid, "VmRSS");
    state.counters["peak_rss_MB"] = status_mb(run.pid, "VmHWM");
    state.counters["anon_MB"] = status_mb(run.pid, "RssAnon");
    close_window(display, *window);
    if (!reap(run.pid, std::chrono::seconds(20))) {
      state.SkipWithError("the program did not end after its window closed");
      break;
    }
  }
  XCloseDisplay(display);
}
BENCHMARK(BM_IdleProgramAfter200Messages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
