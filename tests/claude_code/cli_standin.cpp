// A scripted stand-in for the command-line tools around Claude Code (claude, npm, winget,
// powershell, curl): the tests copy it under the tool's name into a folder at the front of
// PATH. It knows which tool it is from its own file name and plays the steps that
// VELLORA_STANDIN/script.json lists for its command line:
//   {"claude --version": [{"out": "2.1.9 (Claude Code)\n"}], ...}
// keyed by the tool's name and its arguments joined by spaces ("claude *" matches any
// arguments). Every run appends its key to VELLORA_STANDIN/calls.log. Steps:
//   {"out": T} {"err": T}       write T to stdout or stderr and flush
//   {"sleep": MS}               sleep
//   {"read_line": true}         read one line from stdin and append it to stdin.log
//   {"write": P, "text": T}     write the file P (folders made)
//   {"remove": P}               delete the file P
//   {"copy_self": P}            copy this program to P (folders made), executable
//   {"pid_file": P}             write this process's id to P
//   {"spawn": [PROGRAM, ARG...]} start a child process and keep it until this one ends
//   {"exit": N}                 exit with code N (the default is 0 after the last step)
// A command line with no script writes "no script for: KEY" to stderr and exits 99.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/process_identity.h"
#include "platform/process_info.h"

namespace fs = std::filesystem;
using vellora::platform::path_string;
using vellora::platform::to_path;

namespace {

void append(const fs::path& file, const std::string& line) {
  std::ofstream(file, std::ios::app | std::ios::binary) << line << "\n";
}

void write_file(const std::string& path, const std::string& text) {
  fs::path p = to_path(path);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string tool_name() {
  std::string stem = path_string(to_path(vellora::platform::own_executable()).stem());
  for (char& c : stem)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return stem;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = vellora::platform::program_arguments(argc, argv);
  std::string tool = tool_name();
  std::string key = tool;
  for (std::size_t i = 1; i < args.size(); ++i) key += " " + args[i];
  fs::path dir = to_path(vellora::platform::env_var("VELLORA_STANDIN").value_or("."));
  append(dir / "calls.log", key);

  nlohmann::json script;
  try {
    std::ifstream in(dir / "script.json", std::ios::binary);
    script = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    std::cerr << "script.json: " << e.what() << "\n";
    return 98;
  }
  const nlohmann::json* steps = nullptr;
  if (script.contains(key)) {
    steps = &script[key];
  } else if (script.contains(tool + " *")) {
    steps = &script[tool + " *"];
  } else {
    std::cerr << "no script for: " << key << "\n";
    return 99;
  }

  std::vector<std::unique_ptr<vellora::platform::ChildProcess>> children;
  int code = 0;
  for (const nlohmann::json& step : *steps) {
    if (step.contains("out")) {
      std::cout << step["out"].get<std::string>() << std::flush;
    } else if (step.contains("err")) {
      std::cerr << step["err"].get<std::string>() << std::flush;
    } else if (step.contains("sleep")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(step["sleep"].get<int>()));
    } else if (step.contains("read_line")) {
      std::string line;
      if (!std::getline(std::cin, line)) line = "<end of input>";
      append(dir / "stdin.log", line);
    } else if (step.contains("write")) {
      write_file(step["write"].get<std::string>(), step.value("text", ""));
    } else if (step.contains("remove")) {
      std::error_code ec;
      fs::remove(to_path(step["remove"].get<std::string>()), ec);
    } else if (step.contains("copy_self")) {
      fs::path target = to_path(step["copy_self"].get<std::string>());
      fs::create_directories(target.parent_path());
      fs::copy_file(to_path(vellora::platform::own_executable()), target, fs::copy_options::overwrite_existing);
      fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
    } else if (step.contains("pid_file")) {
      write_file(step["pid_file"].get<std::string>(), std::to_string(vellora::platform::current_process_id()));
    } else if (step.contains("spawn")) {
      vellora::platform::SpawnOptions options;
      options.argv = step["spawn"].get<std::vector<std::string>>();
      auto started = vellora::platform::spawn(options);
      if (!started) std::cerr << "spawn failed: " << started.message << "\n";
      children.push_back(std::move(started.process));
    } else if (step.contains("exit")) {
      code = step["exit"].get<int>();
      break;
    }
  }
  return code;
}
