// What the Self Drive tools' tests share on every desktop: a window's driver over the fake
// voice and the keyboard-and-mouse channel, calling the tools as Claude Code does through
// the in-process tool server and reading their answers, and lines gathered from any thread.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "agent_sdk/mcp_server.h"
#include "drive/drive_fixture.h"
#include "drive/driver.h"
#include "selfdrive/native_channel.h"

namespace vellora::selfdrive::testing {

using nlohmann::json;

// Lines kept in order, safe from any thread.
struct Lines {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return lines;
  }
  bool holds(const std::string& line) {
    const auto kept = all();
    return std::find(kept.begin(), kept.end(), line) != kept.end();
  }
};

// A window's driver as the tools' tests make it: its lines in `transcript`, its notices in
// `notices`, the drive's voice heard by `heard`, each cue kept in `cues` and then handed to
// `*on_cue` when that is set, a channel that acts (or a rehearsal one), the window in front
// as the desktop says, and short waits for the user's answers.
inline std::shared_ptr<Driver> test_driver(Heard& heard, Lines& transcript, Lines& notices, Lines& cues,
                                           std::function<void()> heartbeat,
                                           const std::function<void(std::string_view)>* on_cue = nullptr) {
  DriverParts parts;
  parts.narrator_parts = [&heard](const Options&) { return fake_parts(heard); };
  parts.channel = [](bool rehearse) -> std::unique_ptr<Channel> {
    if (rehearse) return std::make_unique<RehearsalChannel>();
    return std::make_unique<NativeChannel>();
  };
  parts.heartbeat = std::move(heartbeat);
  parts.cue = [&cues, on_cue](std::string_view name) {
    cues.add(std::string(name));
    if (on_cue && *on_cue) (*on_cue)(name);
  };
  parts.front_window = [] { return platform::foreground_window(); };
  parts.gate_timing = {5, 5};
  parts.confirm_seconds = 5;
  auto driver = std::make_shared<Driver>(
      std::nullopt, [&transcript](const std::string& line) { transcript.add(line); }, nullptr, nullptr,
      std::move(parts));
  driver->set_on_notice([&notices](const std::string& line) { notices.add(line); });
  return driver;
}

// One tools/call through the in-process server, answered as Claude Code would read it.
inline json call(const sdk::ToolServer& server, const std::string& name, json arguments = json::object()) {
  asio::io_context io;
  json message = {{"jsonrpc", "2.0"},
                  {"id", 1},
                  {"method", "tools/call"},
                  {"params", {{"name", name}, {"arguments", std::move(arguments)}}}};
  json reply;
  auto ask = [](const sdk::ToolServer& to, json sent, json& answer) -> asio::awaitable<void> {
    answer = co_await to.handle(std::move(sent));
  };
  asio::co_spawn(io, ask(server, std::move(message), reply), asio::detached);
  io.run();
  return reply["result"];
}

// The text blocks of an answer, joined by line feeds.
inline std::string text_of(const json& result) {
  std::string text;
  for (const auto& block : result["content"]) {
    if (block["type"] == "text") text += (text.empty() ? "" : "\n") + block["text"].get<std::string>();
  }
  return text;
}
inline bool is_error(const json& result) { return result.value("isError", false); }

}  // namespace vellora::selfdrive::testing
