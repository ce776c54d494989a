// Our client of Claude Code's stream-json control protocol: starts the real executable
// with pipes, reads its message stream, and carries control requests both ways (the
// initialize handshake, permission requests, hook calls, in-process tool servers, and
// requests of our own with time-outs). Lives on one Asio event loop; every coroutine and
// callback runs on that loop's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "agent_sdk/mcp_server.h"
#include "agent_sdk/options.h"
#include "agent_sdk/records.h"

namespace vellora::platform {
class ChildProcess;
}

namespace vellora::sdk {

// The agent SDK's own wait for the start handshake.
inline constexpr std::chrono::seconds INITIALIZE_TIMEOUT{60};
// The bound on requests that have none of their own (mode, model, context usage...).
inline constexpr std::chrono::seconds DEFAULT_REQUEST_TIMEOUT{60};
// How long a closing session waits for Claude Code to exit after its input closes, and
// then after it was asked to end, before it is killed.
inline constexpr std::chrono::milliseconds EXIT_WAIT{3000};
inline constexpr std::chrono::milliseconds TERMINATE_WAIT{2000};

// How a control request failed.
enum class ControlFailure { none, not_connected, timeout, refused, closed };

struct ControlAnswer {
  ControlFailure failure = ControlFailure::none;
  nlohmann::json value;  // Claude Code's answer when it succeeded
  std::string error;     // Claude Code's own text when refused; a sentence otherwise
  bool ok() const { return failure == ControlFailure::none; }
};

// The answer of the permission callback.
struct PermissionResult {
  bool allow = false;
  nlohmann::json updated_input;  // with allow
  std::string message;           // with deny
  bool interrupt = false;        // with deny
};

// Awaited for each tool Claude Code asks about: the tool's name, its input and a context
// record (the request's other fields). Cancelled through the coroutine's cancellation
// slot when Claude Code withdraws the request; nothing is answered then.
using PermissionCallback = std::function<asio::awaitable<PermissionResult>(std::string tool_name, nlohmann::json input,
                                                                           nlohmann::json context)>;
// A hook: its input record, the tool-use id (or null) and a context; answers the hook's
// output record.
using HookCallback = std::function<asio::awaitable<nlohmann::json>(nlohmann::json input, nlohmann::json tool_use_id,
                                                                   nlohmann::json context)>;

struct HookMatcher {
  std::string event;    // "PreToolUse" and the like
  std::string matcher;  // tool names joined by "|"
  HookCallback callback;
};

struct ClientConfig {
  SessionOptions session;
  PermissionCallback can_use_tool;
  std::vector<HookMatcher> hooks;
  ToolServers tool_servers;
  std::size_t max_line_bytes = 10 * 1024 * 1024;
  std::chrono::milliseconds initialize_timeout = INITIALIZE_TIMEOUT;
  // Each line of Claude Code's error output, on the loop.
  std::function<void(const std::string& line)> on_stderr;
  // A line of the output that is not a record (too long, not JSON, too deep), on the loop.
  std::function<void(const std::string& reason, std::size_t bytes)> on_bad_line;
};

// What connect() answers.
struct ConnectResult {
  bool ok = false;
  std::string error;           // the failure's text
  nlohmann::json server_info;  // the handshake's answer
};

class Client {
 public:
  Client(asio::io_context& io, ClientConfig config);
  // Ends a session left open: kills Claude Code and waits for the client's workers.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Starts Claude Code and completes the initialize handshake. A time-out answers an
  // error whose text holds "Control request timeout".
  asio::awaitable<ConnectResult> connect();
  // Hands each record of the message stream (control traffic is handled inside) to `sink`
  // on the loop, in order, beginning with those that came before this call; the sink may
  // move out of the record. `on_end` follows once, after the stream's last record.
  void read_records(std::function<void(Record& record)> sink, std::function<void()> on_end);
  // Sends one user message; answers empty text, or the failure's text.
  std::string send_user_message(const std::string& text);
  // Sends a control request and waits at most `timeout` for its answer.
  asio::awaitable<ControlAnswer> control(nlohmann::json request,
                                         std::chrono::milliseconds timeout = DEFAULT_REQUEST_TIMEOUT);
  // Ends the session: closes Claude Code's input, waits, asks it to end, kills it, and
  // waits for the client's workers, within the bounds above.
  asio::awaitable<void> disconnect();

  // Waits at most `bound` for Claude Code to exit and answers its exit code, or nothing.
  asio::awaitable<std::optional<int>> exit_status(std::chrono::milliseconds bound);

  // The handshake's answer (empty before it).
  const nlohmann::json& server_info() const { return server_info_; }
  // Claude Code's process id, or 0.
  int pid() const;
  // The command line Claude Code was started with.
  const std::vector<std::string>& command_line() const { return argv_; }

 private:
  struct Outgoing;
  struct Batch;
  void start_threads();
  void stop_threads();
  // Hands a batch of error-output lines to the loop, in order, and empties it.
  void post_stderr(std::vector<std::string>& batch);
  // Waits (at most `bound`, blocking the loop) for the error output to end, then lets the
  // lines already posted reach `on_stderr`.
  asio::awaitable<void> drain_stderr(std::chrono::milliseconds bound);
  void write_record(const nlohmann::json& record);
  // The reader thread's side of the hand-over: waits while too much is queued, then posts.
  void hand_over(Batch batch);
  // On the loop: reads the batch's lines into records and dispatches them in order.
  void take(Batch batch);
  void stream_ended();
  // Handles control traffic, and hands the stream's records on (or keeps them until there
  // is a sink).
  void dispatch(Record& record);
  void on_response(const nlohmann::json& response);
  void on_request(nlohmann::json record);
  void on_cancel(const std::string& request_id);
  asio::awaitable<nlohmann::json> answer_request(std::string subtype, nlohmann::json request);
  asio::awaitable<void> wait_exit(std::chrono::milliseconds bound);

  asio::io_context& io_;
  ClientConfig config_;
  std::vector<std::string> argv_;
  std::unique_ptr<platform::ChildProcess> child_;
  nlohmann::json server_info_;

  // On the loop only.
  std::map<std::string, std::shared_ptr<Outgoing>> outgoing_;
  std::map<std::string, std::shared_ptr<asio::cancellation_signal>> incoming_;
  RecordReader record_reader_;
  // The records not yet handed to the sink: all of them until there is one; then those
  // behind control traffic of the same batch, handed on by a drain posted after it.
  std::deque<Record> records_;
  std::function<void(Record&)> sink_;
  std::function<void()> on_end_;
  // Control traffic set something going (an answer's waiter, a request's handler) that has
  // not run yet: the records after it wait in `records_` until it has, whichever read
  // brought them.
  bool control_ahead_ = false;
  bool drain_posted_ = false;
  void post_drain();
  void drain();
  bool ended_ = false;
  bool disconnected_ = false;
  std::map<std::string, HookCallback> hook_callbacks_;
  std::uint64_t next_id_ = 0;
  std::string id_salt_;

  // The writer thread's queue.
  std::mutex write_mutex_;
  std::condition_variable write_cv_;
  std::deque<std::string> write_queue_;
  bool write_close_ = false;
  std::atomic<bool> stdin_broken_{false};

  // Set once the error-output reader has reached the end of Claude Code's error output.
  std::mutex stderr_mutex_;
  std::condition_variable stderr_cv_;
  bool stderr_ended_ = false;
  // Flow control: the bytes of lines handed to the loop and not yet taken, so a stream
  // faster than the session can handle waits in the pipe instead of piling up here.
  std::mutex flow_mutex_;
  std::condition_variable flow_cv_;
  std::size_t queued_bytes_ = 0;
  bool flow_stop_ = false;
  void stop_flow();

  // The client's three workers (Claude Code's output, error output and input) still running.
  std::mutex threads_mutex_;
  std::condition_variable threads_cv_;
  int threads_running_ = 0;
  void start_worker(const char* name, std::function<void()> work);
};

}  // namespace vellora::sdk
