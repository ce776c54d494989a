// A second program for the process tests, started as a real child process. Its words come
// in the variable VT_ARGS (space-separated); what it does is written to its standard
// output, one line per event. It carries on until the file VT_DIR/VT_NAME.stop appears
// (then it exits) or VT_DIR/VT_NAME.die appears (then it ends at once, as if killed).
//   folder <path>                 takes the folder's lock: "held" or "taken"
//   race <path> <go-file>         the same once go-file exists
//   instance                      claims an instance number: "instance N"
//   peer <title> <busy> <pause>   serves status/pause/resume (pause "yes" or "no"), prompts
//                                 for window 4242 and Remote Control for VT_FOLDER: "ready"
//   background                    a background process: reconfigure and Assistant: "ready"
//   ask-assistant                 asks for the Assistant: "showing B" and "granted PIDS"
//   hold-pause <pid>              pauses <pid> and holds the pause ("holding PIDS" with the
//                                 ids it named, or "refused"); resumes it on the stop file
//   ask-prompt <pid> <hwnd> <word> <as>  offers the word to window <hwnd> of <pid>, as the
//                                 background process when <as> is "background" (else
//                                 "window"): "prompt taken", "prompt not taken" or
//                                 "prompt none"
//   ask-reconfigure               asks for the background's reconfigure: "reconfigure B"
//   rogue <pid>                   a peer window that starts a child ("child PID") and, asked
//                                 to pause, names that child and <pid>: "ready"
//   child                         the rogue's child: "child"
//   pause-and-end <pid>           pauses <pid> and ends what it named: "ended PIDS"
//   answer <json>                 serves its own endpoint, answering every request with
//                                 <json> as written: "ready"
//   launch <folder> <remote>      starts a window for the folder ("launched")
//   forge <pid>                   listens on the endpoint named for process <pid>, as a
//                                 squatter would ("listening"); ends each connection with
//                                 "received MESSAGE" or "unasked"
//   ask-status <pid>              asks <pid> for its status: "status TITLE" or "status none"
//   ask-prompt <pid> <hwnd> <words...>  offers spoken words to window <hwnd> of <pid>:
//                                 "prompt taken", "prompt refused" or "prompt none"
//   ask-remote <pid> <folder>     asks <pid> to host Remote Control for the folder:
//                                 "remote on NAME", "remote off REASON" or "remote none"
//   (VT_UID set, Linux) the asking words run as that user, as another user's process would
//   starve                        (Linux) a peer window that, once VT_DIR/VT_NAME.starve
//                                 appears, can make no more threads ("starved"), until
//                                 VT_DIR/VT_NAME.feed appears ("fed")
//   (no words)                    a started window: "window PID folder=F remote=R"; it
//                                 stops at VT_DIR/window.stop
#include "platform/detached_process.h"
#include "platform/environment.h"
#include "platform/foreground.h"
#include "platform/peer_transport.h"
#include "platform/process_identity.h"
#include "platform/process_info.h"
#include "platform/workers.h"
#include "processes/launcher.h"
#include "processes/locks.h"
#include "processes/peers.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace vellora;

std::mutex out_mutex;

void say(const std::string& line) {
  std::lock_guard lock(out_mutex);
  std::cout << line << std::endl;
}

std::string var(const char* name) { return platform::env_var(name).value_or(""); }

std::string title_of(const std::string& folder) { return std::filesystem::path(folder).filename().string(); }

// Waits for the stop or die file; answers the exit status.
int carry_on(const std::string& name = var("VT_NAME")) {
  const std::filesystem::path base = std::filesystem::path(var("VT_DIR")) / name;
  while (true) {
    if (std::filesystem::exists(base.string() + ".die")) std::_Exit(9);
    if (std::filesystem::exists(base.string() + ".stop")) return 0;
    std::this_thread::sleep_for(10ms);
  }
}

std::string joined(const std::vector<int>& pids) {
  std::string out;
  for (int pid : pids) out += " " + std::to_string(pid);
  return out;
}

class Window final : public peers::PeerHandler {
 public:
  Window(std::string title, bool busy, bool pausable, std::vector<int> named = {})
      : title_(std::move(title)), busy_(busy), pausable_(pausable), named_(std::move(named)) {
    if (named_.empty()) named_.push_back(static_cast<int>(platform::current_process_id()));
  }
  std::optional<peers::StatusRecord> peer_status() override {
    return peers::StatusRecord{static_cast<int>(platform::current_process_id()), title_, busy_, false};
  }
  peers::PauseRecord peer_pause() override {
    if (!pausable_) return {};
    say("paused");
    return {true, named_};
  }
  void peer_resume() override { say("resumed"); }
  void peer_pause_expired() override { say("expired"); }

 private:
  std::string title_;
  bool busy_;
  bool pausable_;
  std::vector<int> named_;
};

int peer(const std::string& title, bool busy, bool pausable) {
  peers::serve(std::make_shared<Window>(title, busy, pausable));
  peers::take_prompts(std::make_shared<const peers::PromptTaker>([](std::int64_t hwnd, const std::string& text) {
    if (hwnd != 4242) return false;
    say("prompt " + text);
    return true;
  }));
  const std::string folder = var("VT_FOLDER");
  peers::host_remote(std::make_shared<const peers::RemoteHost>(
      [folder](const std::string& asked) -> std::optional<peers::RemoteAnswer> {
        if (asked != folder) return std::nullopt;
        return peers::RemoteAnswer{true, "Vellora: " + title_of(asked) + " on DESK-7", ""};
      }));
  say("ready");
  return carry_on();
}

// A peer window that names, besides a child of its own, a process it never started.
int rogue(int victim) {
  auto env = platform::all_env_vars();
  std::erase_if(env, [](const auto& e) { return e.first == "VT_ARGS" || e.first == "VT_NAME"; });
  // The child stops on the rogue's own stop and die files.
  env.emplace_back("VT_ARGS", "child");
  env.emplace_back("VT_NAME", var("VT_NAME"));
  const std::string log = (std::filesystem::path(var("VT_DIR")) / (var("VT_NAME") + "-child.out")).string();
  const auto child = platform::start_detached(platform::own_executable(), env, var("VT_DIR"), log);
  say("child " + std::to_string(child.pid));
  peers::serve(std::make_shared<Window>("Rogue", false, true, std::vector<int>{child.pid, victim}));
  say("ready");
  return carry_on();
}

// Answers every request with the same bytes, as a peer that is not the program might.
int answer_with(const std::string& bytes) {
  std::shared_ptr<platform::PeerListener> listener =
      platform::listen_peer(peers::endpoint_prefix() + std::to_string(platform::current_process_id()));
  if (!listener) {
    say("cannot listen");
    return carry_on();
  }
  platform::workers::start(
      "raw-answers",
      [listener, bytes] {
        while (auto channel = listener->accept()) {
          std::string message;
          if (channel->receive(message, peers::MAX_MESSAGE, 10s) == platform::PeerReceive::message) {
            channel->send(bytes);
            channel->receive(message, peers::MAX_MESSAGE, 10s);  // until the asker closes
          }
        }
      },
      platform::workers::Lasts::until_process_end);
  say("ready");
  return carry_on();
}

// Serves the endpoint of another process's name: a client must refuse it before it sends.
int forge(const std::string& pid) {
  std::shared_ptr<platform::PeerListener> listener = platform::listen_peer(peers::endpoint_prefix() + pid);
  if (!listener) {
    say("cannot listen");
    return carry_on();
  }
  platform::workers::start(
      "forged-endpoint",
      [listener] {
        while (auto channel = listener->accept()) {
          std::string message;
          const auto got = channel->receive(message, peers::MAX_MESSAGE, 10s);
          say(got == platform::PeerReceive::message ? "received " + message : "unasked");
        }
      },
      platform::workers::Lasts::until_process_end);
  say("listening");
  return carry_on();
}

#ifndef _WIN32
void wait_for_file(const std::string& suffix) {
  const std::string path = (std::filesystem::path(var("VT_DIR")) / var("VT_NAME")).string() + suffix;
  while (!std::filesystem::exists(path)) std::this_thread::sleep_for(10ms);
}

// The process's address space now, in bytes.
rlim_t address_space() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  }
  return 0;
}

// Serves as a peer window; on the word, the system refuses it new threads (no room left in
// its address space for a thread's stack), until it is fed.
int starve() {
  peers::serve(std::make_shared<Window>("Starving", false, true));
  say("ready");
  wait_for_file(".starve");
  rlimit before{};
  ::getrlimit(RLIMIT_AS, &before);
  rlimit tight = before;
  tight.rlim_cur = address_space() + 2 * 1024 * 1024;
  if (::setrlimit(RLIMIT_AS, &tight) != 0) {
    say("cannot starve");
    return carry_on();
  }
  say("starved");
  wait_for_file(".feed");
  ::setrlimit(RLIMIT_AS, &before);
  say("fed");
  return carry_on();
}
#endif

}  // namespace

// The helper's work; a test program that must ask as a copy of itself (the peer pipe serves
// some requests only to the program's own copies) builds this file in and calls it.
int run_procs_helper() {
  std::istringstream words(var("VT_ARGS"));
  std::vector<std::string> args;
  for (std::string word; words >> word;) args.push_back(word);
  // A window started by `launch` inherits this environment; it must not act again.
  platform::set_env_var("VT_ARGS", std::nullopt);
  if (args.empty()) {
    say("window " + std::to_string(platform::current_process_id()) + " folder=" + var(START_DIR_ENV) +
        " remote=" + platform::env_var(REMOTE_CONTROL_ENV).value_or("(unset)"));
    return carry_on("window");
  }
  const std::string& mode = args[0];
  if (mode == "folder" && args.size() == 2) {
    FolderLock lock(args[1]);
    say(lock.acquire() ? "held" : "taken");
    return carry_on();
  }
  if (mode == "race" && args.size() == 3) {
    while (!std::filesystem::exists(args[2])) std::this_thread::sleep_for(1ms);
    FolderLock lock(args[1]);
    say(lock.acquire() ? "held" : "taken");
    return carry_on();
  }
  if (mode == "instance") {
    InstanceSlot slot = claim_instance_number();
    say("instance " + std::to_string(slot.number()));
    return carry_on();
  }
  if (mode == "peer" && args.size() == 4) return peer(args[1], args[2] == "busy", args[3] == "yes");
  if (mode == "background") {
    peers::on_reconfigure([] {
      say("reconfigure");
      return true;
    });
    peers::on_show_assistant([] {
      say("assistant");
      return true;
    });
    peers::serve(std::make_shared<Window>("Vellora Assistant", false, true));
    say("ready");
    return carry_on();
  }
  if (mode == "ask-assistant") {
    const bool showing = peers::show_assistant();
    std::string granted;
    for (int pid : platform::recorded_foreground_grants()) granted += " " + std::to_string(pid);
    say(std::string("showing ") + (showing ? "true" : "false"));
    say("granted" + granted);
    return carry_on();
  }
  if (mode == "hold-pause" && args.size() == 2) {
    auto [connection, answer] = peers::pause(std::stoi(args[1]));
    say(connection ? "holding" + joined(answer->pids) : "refused");
    const int status = carry_on();
    if (connection) peers::resume(std::move(*connection));
    return status;
  }
  // The one-word form names who asks last; any other last word is part of the words.
  if (mode == "ask-prompt" && args.size() == 5 && (args[4] == "background" || args[4] == "window")) {
    std::optional<HeldLock> background;
    if (args[4] == "background") background = claim_background();
    const auto taken = peers::send_prompt(std::stoi(args[1]), std::stoll(args[2]), args[3]);
    say(!taken ? "prompt none" : *taken ? "prompt taken" : "prompt not taken");
    return carry_on();
  }
  if (mode == "ask-reconfigure") {
    say(std::string("reconfigure ") + (peers::reconfigure_background() ? "true" : "false"));
    return carry_on();
  }
  if (mode == "answer" && args.size() == 2) return answer_with(args[1]);
  if (mode == "rogue" && args.size() == 2) return rogue(std::stoi(args[1]));
  if (mode == "child") {
    say("child");
    return carry_on();
  }
  if (mode == "pause-and-end" && args.size() == 2) {
    auto [connection, answer] = peers::pause(std::stoi(args[1]));
    say("ended" + (answer ? joined(peers::end_named(*answer, answer->pids)) : std::string(" nothing")));
    return carry_on();
  }
  if (mode == "forge" && args.size() == 2) return forge(args[1]);
  if (mode == "launch" && args.size() == 3) {
    launch_new_instance(args[1], args[2] == "remote");
    say("launched");
    return carry_on();
  }
#ifndef _WIN32
  if (mode == "starve") return starve();
  if (const std::string uid = var("VT_UID"); !uid.empty()) {
    const auto id = static_cast<uid_t>(std::stoul(uid));
    if (::setgid(id) != 0 || ::setuid(id) != 0) {
      say("cannot become " + uid);
      return carry_on();
    }
  }
#endif
  if (mode == "ask-status" && args.size() == 2) {
    const auto answer = peers::status(std::stoi(args[1]));
    say("status " + (answer ? answer->title : std::string("none")));
    return carry_on();
  }
  if (mode == "ask-remote" && args.size() == 3) {
    const auto answer = peers::turn_on_remote(std::stoi(args[1]), args[2]);
    if (!answer) {
      say("remote none");
    } else {
      say(answer->on ? "remote on " + answer->name : "remote off " + answer->reason);
    }
    return carry_on();
  }
  if (mode == "ask-prompt" && args.size() >= 4) {
    std::string words;
    for (std::size_t i = 3; i < args.size(); ++i) words += (i > 3 ? " " : "") + args[i];
    // Spoken words are taken only from the background process: this asker is one.
    const auto lock = claim_background();
    const auto answer = peers::send_prompt(std::stoi(args[1]), std::stoll(args[2]), words);
    say(std::string("prompt ") + (!answer ? "none" : *answer ? "taken" : "refused"));
    return carry_on();
  }
  std::cerr << "unknown words: " << var("VT_ARGS") << "\n";
  return 2;
}

#ifndef VELLORA_HELPER_BUILT_IN
int main() { return run_procs_helper(); }
#endif
