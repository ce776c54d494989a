// A scripted stand-in for Claude Code's stream-json mode. It plays `scenario.jsonl` from
// its working folder, one step a line, and records what it was given there: its arguments
// in `argv.json`, the environment it reads in `env.json`, every line read from stdin in
// `received.jsonl`.
//
// Steps (each a JSON object):
//   {"handshake": {...}}            expect "initialize" and answer it with this record
//   {"expect": "user"|"control_request"|"control_response", "subtype": s, "save": name,
//    "echo": uuid}                  read stdin until a matching line; remember its request id;
//                                   "echo" replays a user message back with that uuid
//   {"reply": {...}} / {"reply_error": text}   answer the last control request expected
//   {"send": {...}}                 print a record; strings "$name" become saved ids
//   {"request": {...}, "save": name}  send a control request of our own (id "fake_N")
//   {"raw": text} / {"raw_split": [a, b], "gap_ms": n}   print bytes (split: flushed apart)
//   {"big_line_mib": n}             print one line of n MiB
//   {"stderr": text, "repeat": n}   write lines to stderr
//   {"cat_file": path}              copy a file to stdout as fast as the pipe takes it
//   {"flood": n, "line_bytes": b, "pace_us": p}   print n assistant messages of about b
//                                   bytes, one write each (with "pace_us", one every p
//                                   microseconds), whose text starts "t=<steady clock ns>"
//   {"wait_file": name}             wait (at most a minute) until the file exists in the
//                                   working folder, so a test decides when the script goes on
//   {"sleep_ms": n}, {"exit": code}, {"stall": true} (never read or write again),
//   {"expect_eof": true}            wait for stdin to close
// After the last step the program waits for stdin to close and exits 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

std::map<std::string, std::string> saved;
std::ofstream received;
std::string last_request_id;
int next_request = 0;

void out_line(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

json substitute(json v) {
  if (v.is_string()) {
    const auto s = v.get<std::string>();
    if (s.size() > 1 && s[0] == '$' && saved.count(s.substr(1))) return saved[s.substr(1)];
    return v;
  }
  if (v.is_object() || v.is_array()) {
    for (auto& item : v) item = substitute(item);
  }
  return v;
}

bool read_line(json& out) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    received << line << "\n";
    received.flush();
    out = json::parse(line, nullptr, false);
    if (!out.is_discarded()) return true;
  }
  return false;
}

std::string subtype_of(const json& rec) {
  const std::string type = rec.value("type", "");
  const json* inner = nullptr;
  if (type == "control_request") inner = &rec["request"];
  if (type == "control_response") inner = &rec["response"];
  return inner && inner->is_object() ? inner->value("subtype", "") : "";
}

[[noreturn]] void finish(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

void expect(const std::string& type, const std::string& subtype, const json& step) {
  json rec;
  for (;;) {
    if (!read_line(rec)) finish(0);  // the client went away
    if (rec.value("type", "") != type) continue;
    if (!subtype.empty() && subtype_of(rec) != subtype) continue;
    break;
  }
  if (type == "control_request") last_request_id = rec.value("request_id", "");
  if (type == "control_response") last_request_id = rec["response"].value("request_id", "");
  if (step.contains("save")) saved[step["save"].get<std::string>()] = last_request_id;
  if (step.contains("echo")) {
    json echo = rec;
    echo["uuid"] = step["echo"];
    echo["isReplay"] = true;
    out_line(echo.dump());
  }
}

void reply(const json& body, bool error) {
  json response = {{"request_id", last_request_id}};
  if (error) {
    response["subtype"] = "error";
    response["error"] = body;
  } else {
    response["subtype"] = "success";
    response["response"] = substitute(body);
  }
  out_line(json{{"type", "control_response"}, {"response", response}}.dump());
}

void run_step(const json& step) {
  if (step.contains("handshake")) {
    expect("control_request", "initialize", step);
    reply(step["handshake"], false);
  } else if (step.contains("expect")) {
    expect(step["expect"].get<std::string>(), step.value("subtype", ""), step);
  } else if (step.contains("reply")) {
    reply(step["reply"], false);
  } else if (step.contains("reply_error")) {
    reply(step["reply_error"], true);
  } else if (step.contains("send")) {
    out_line(substitute(step["send"]).dump());
  } else if (step.contains("request")) {
    const std::string id = "fake_" + std::to_string(++next_request);
    if (step.contains("save")) saved[step["save"].get<std::string>()] = id;
    out_line(json{{"type", "control_request"}, {"request_id", id}, {"request", substitute(step["request"])}}.dump());
  } else if (step.contains("raw")) {
    const std::string s = step["raw"].get<std::string>();
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
  } else if (step.contains("raw_split")) {
    for (const auto& part : step["raw_split"]) {
      const std::string s = part.get<std::string>();
      std::fwrite(s.data(), 1, s.size(), stdout);
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(step.value("gap_ms", 50)));
    }
  } else if (step.contains("big_line_mib")) {
    const std::string chunk(1024 * 1024, 'x');
    const std::string head = "{\"type\":\"assistant\",\"pad\":\"";
    std::fwrite(head.data(), 1, head.size(), stdout);
    for (int i = 0; i < step["big_line_mib"].get<int>(); ++i) std::fwrite(chunk.data(), 1, chunk.size(), stdout);
    out_line("\"}");
  } else if (step.contains("stderr")) {
    const std::string s = step["stderr"].get<std::string>() + "\n";
    for (int i = 0; i < step.value("repeat", 1); ++i) std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
  } else if (step.contains("cat_file")) {
    std::ifstream f(step["cat_file"].get<std::string>(), std::ios::binary);
    std::vector<char> buf(64 * 1024);
    while (f.read(buf.data(), static_cast<std::streamsize>(buf.size())) || f.gcount() > 0) {
      std::fwrite(buf.data(), 1, static_cast<std::size_t>(f.gcount()), stdout);
    }
    std::fflush(stdout);
  } else if (step.contains("flood")) {
    const int n = step["flood"].get<int>();
    const std::size_t target = step.value("line_bytes", 783);
    const std::string head =
        R"({"type":"assistant","session_id":"s","parent_tool_use_id":null,"uuid":"u","message":{"id":"m","model":"claude-test","role":"assistant","content":[{"type":"text","text":")";
    const std::string tail = R"("}]}})";
    const auto pace = std::chrono::microseconds(step.value("pace_us", 0));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      if (pace.count() > 0) std::this_thread::sleep_until(start + pace * i);
      const auto ns =
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
      std::string text = "t=" + std::to_string(ns) + " ";
      const std::size_t used = head.size() + tail.size() + text.size();
      if (used < target) text.append(target - used, 'x');
      out_line(head + text + tail);
    }
  } else if (step.contains("wait_file")) {
    const std::string name = step["wait_file"].get<std::string>();
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::ifstream(name).good() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  } else if (step.contains("sleep_ms")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(step["sleep_ms"].get<int>()));
  } else if (step.contains("exit")) {
    finish(step["exit"].get<int>());
  } else if (step.contains("stall")) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  } else if (step.contains("expect_eof")) {
    json rec;
    while (read_line(rec)) {
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  json args = json::array();
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  std::ofstream("argv.json") << args.dump();
  const char* checkpointing = std::getenv("CLAUDE_CODE_ENABLE_SDK_FILE_CHECKPOINTING");
  std::ofstream("env.json")
      << json{{"CLAUDE_CODE_ENABLE_SDK_FILE_CHECKPOINTING", checkpointing ? checkpointing : ""}}.dump();
  received.open("received.jsonl", std::ios::binary);
  std::ifstream scenario("scenario.jsonl");
  std::string line;
  while (std::getline(scenario, line)) {
    if (line.empty() || line[0] == '#') continue;
    json step = json::parse(line, nullptr, false);
    if (step.is_discarded()) {
      std::fprintf(stderr, "fake_claude: bad scenario line: %s\n", line.c_str());
      finish(2);
    }
    run_step(step);
  }
  json rec;
  while (read_line(rec)) {
  }
  finish(0);
}
