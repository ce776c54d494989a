// A child process for the process tests. Its arguments are steps run in order:
//   out TEXT | err TEXT   write TEXT to stdout or stderr
//   hex HEX               write raw bytes to stdout
//   echo                  copy stdin to stdout until end of file
//   args                  write each argument after this one on a line of its own, then stop
//   cwd                   write the working folder
//   env NAME              write the variable's value, or "<unset>"
//   fds HANDLE            Linux: write how many descriptors are open; Windows: whether
//                         the parent's HANDLE reached this process
//   sleep MS              sleep
//   touch PATH            create the file PATH
//   wait-for PATH         wait until the file PATH exists
//   spawn N ARG...        start a copy of this program with the next N arguments as its
//                         steps and write "spawned", then go on after them
//   exit N                exit with code N
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "helper_os.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  use_binary_stdio();
  std::vector<std::string> args = vellora::platform::program_arguments(argc, argv);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& step = args[i];
    auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    if (step == "out") {
      std::cout << next() << std::flush;
    } else if (step == "err") {
      std::cerr << next() << std::flush;
    } else if (step == "hex") {
      std::string hex = next();
      for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        std::cout.put(static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
      std::cout.flush();
    } else if (step == "echo") {
      char buffer[65536];
      std::size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        std::cout.write(buffer, static_cast<std::streamsize>(got));
        std::cout.flush();
      }
    } else if (step == "args") {
      for (std::size_t k = i + 1; k < args.size(); ++k) std::cout << args[k] << "\n";
      std::cout.flush();
      return 0;
    } else if (step == "cwd") {
      {
        std::u8string here = std::filesystem::current_path().u8string();
        std::cout << std::string(here.begin(), here.end()) << std::flush;
      }
    } else if (step == "env") {
      std::cout << vellora::platform::env_var(next()).value_or("<unset>") << std::flush;
    } else if (step == "fds") {
      std::cout << inherited_report(next()) << std::flush;
    } else if (step == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(next())));
    } else if (step == "touch") {
      std::FILE* f = std::fopen(next().c_str(), "w");
      if (f) std::fclose(f);
    } else if (step == "wait-for") {
      const std::filesystem::path path = vellora::platform::to_path(next());
      while (!std::filesystem::exists(path)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (step == "spawn") {
      const std::size_t count = std::min<std::size_t>(std::stoul(next()), args.size() - 1 - i);
      vellora::platform::SpawnOptions options;
      options.argv = {args[0]};
      options.argv.insert(options.argv.end(), args.begin() + i + 1, args.begin() + i + 1 + count);
      i += count;
      auto child = vellora::platform::spawn(options);
      if (!child) return 99;
      std::cout << "spawned\n" << std::flush;
    } else if (step == "exit") {
      return std::stoi(next());
    } else {
      std::cerr << "unknown step " << step << "\n";
      return 98;
    }
  }
  return 0;
}
