// Calling the Self Drive tools as Claude Code does, through the in-process tool server, and
// reading their answers; and lines gathered from any thread.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "agent_sdk/mcp_server.h"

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
