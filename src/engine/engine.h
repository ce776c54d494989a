// One Claude Code session for one window: starts Claude Code through the agent SDK client,
// runs the session's event loop on a thread of its own ("claude-engine"), and reports
// everything through one callback. Every operation returns at once and answers later as
// an event; a request made while no session is connected is answered at once on the
// caller's thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "agent_sdk/mcp_server.h"
#include "engine/controls.h"
#include "engine/events.h"

namespace vellora {
class StreamLog;
}

namespace vellora::engine {

inline constexpr std::size_t STDERR_KEEP = 60;
inline constexpr int MCP_STATUS_TIMEOUT_S = 5;
inline constexpr int CONTROL_TIMEOUT_S = 15;
inline constexpr int TASK_STOP_TIMEOUT_S = 5;
// How long the process waits at its end for its workers, the engines' loops among them.
inline constexpr int SHUTDOWN_WAIT_S = 20;
inline constexpr int REMOTE_CONTROL_TIMEOUT_S = 60;
inline constexpr const char* GUARDED_TOOLS[] = {"Edit", "Write", "MultiEdit", "NotebookEdit"};

// The program's own block appended to Claude Code's system prompt.
extern const char* const ENVIRONMENT_PROMPT;

// Called with each event (the catalogue is engine/events.h), which it may keep: its texts
// were moved in from the record they came with, and are not copied again.
using EventCallback = std::function<void(Event&& event)>;
// Awaited on the engine's loop for each tool Claude Code asks about: the tool's name, its
// input and a context record. Claude Code withdrawing the request cancels the wait through
// the coroutine's cancellation slot; a wait that fails refuses with DENIED_BY_USER.
using PermissionHandler = std::function<asio::awaitable<PermissionAnswer>(
    std::string tool_name, nlohmann::json tool_input, nlohmann::json ctx)>;
// Consulted by the pre-tool hook with the tool's name: a refusal sentence, or nothing.
using ToolGuard = std::function<std::optional<std::string>(const std::optional<std::string>& tool_name)>;
// Receives each diagnostic record (a JSON object with its `ev`).
using StreamLogSink = std::function<void(const nlohmann::json& record)>;

// The bounds of a session's waits. Tests shorten them; the program keeps the defaults.
struct EngineTimeouts {
  std::chrono::milliseconds handshake = std::chrono::seconds(60);
  std::chrono::milliseconds control = std::chrono::seconds(CONTROL_TIMEOUT_S);
  std::chrono::milliseconds task_stop = std::chrono::seconds(TASK_STOP_TIMEOUT_S);
};

// A sink writing each record to a StreamLog (nothing for no log).
StreamLogSink stream_log_sink(std::shared_ptr<StreamLog> log);

struct EngineSettings {
  std::optional<std::string> cwd;
  std::optional<std::string> resume;
  std::optional<std::string> model;
  std::optional<std::string> effort;
  std::string permission_mode = "default";
  StreamLogSink stream_log;
  bool skip_user_config = false;
  sdk::ToolServers mcp_servers;
  std::vector<std::string> allowed_tools;
  std::optional<std::vector<std::string>> builtin_tools;
  bool strict_mcp = false;
  std::string system_prompt_extra;
  bool stream_text = false;
  // The Claude Code executable; nothing means system_cli_path().
  std::optional<std::string> cli_path;
  EngineTimeouts timeouts;
};

// The path of the user's Claude Code executable, or nothing when there is none.
std::optional<std::string> system_cli_path();

class Engine : public Controls {
 public:
  Engine(EventCallback on_event, PermissionHandler permission_handler, EngineSettings settings = {});
  // Shuts the session down if that was not done; never waits for it.
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Starts the loop thread; returns once the loop exists. Connecting finishes later with
  // `models` and `ready`, or `error`.
  void start();
  // Ends the session (live tasks, then the connection, then the loop); does not wait.
  void shutdown();

  // The window's controls (engine/controls.h). A request made while no session is
  // connected is answered at once, on the caller's thread.
  bool send(const std::string& text) override;
  bool is_busy() const override;
  void interrupt() override;
  void set_permission_mode(const std::string& mode) override;
  void set_model(const std::optional<std::string>& model) override;
  void set_effort(const std::optional<std::string>& level) override;
  void request_context_usage(const nlohmann::json& token) override;
  void suggest_files(const std::string& query) override;
  void stop_task(const std::string& task_id) override;
  void task_output(const std::string& task_id) override;
  void background_foreground_tasks() override;
  void rewind_files(const std::string& prompt_uuid, bool dry_run) override;
  void set_remote_control(bool enabled, const std::optional<std::string>& name = std::nullopt);

  // Claude Code's status of its tool servers, or nothing. Await it on the engine's loop;
  // the awaitable holds the session, so this object may go once it is made.
  asio::awaitable<std::optional<nlohmann::json>> mcp_status();
  // The last `limit` lines of Claude Code's error output, oldest first; 0 gives all kept.
  std::vector<std::string> recent_stderr(std::size_t limit = 12) const;
  // Sets (or clears) the pre-tool guard. Any thread.
  void set_tool_guard(ToolGuard guard);
  // The Claude Code path used at connect (empty before).
  std::string cli_path() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace vellora::engine
