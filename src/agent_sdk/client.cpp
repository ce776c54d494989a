#include "agent_sdk/client.h"

#include <cstring>
#include <exception>
#include <random>
#include <stdexcept>
#include <utility>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "agent_sdk/messages.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/workers.h"
#include "text/line_reader.h"

namespace vellora::sdk {

using nlohmann::json;

// Whole lines read from Claude Code's output, each ending in "\n", followed by the padding
// the record reader reads past a line; and the lengths of the over-long lines left out.
struct Client::Batch {
  std::vector<char> text;
  std::size_t used = 0;
  std::vector<std::size_t> overflows;
  bool empty() const { return used == 0 && overflows.empty(); }
};

struct Client::Outgoing {
  explicit Outgoing(asio::io_context& io) : timer(io) {}
  asio::steady_timer timer;
  bool done = false;
  bool refused = false;
  json value;
  std::string error;
};

namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;
// Lines of error output longer than this are cut into pieces rather than held whole.
constexpr std::size_t MAX_STDERR_LINE = 64 * 1024;

std::string dump_line(const json& record) { return record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

std::string random_salt() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 8; ++i) s += hex[rd() % 16];
  return s;
}

// The most bytes of whole lines waiting for the loop: enough to keep the loop busy while
// the next read is made, and little enough that a line never waits long behind others.
constexpr std::size_t MAX_QUEUED_BYTES = 64 * 1024;

}  // namespace

Client::Client(asio::io_context& io, ClientConfig config)
    : io_(io), config_(std::move(config)), id_salt_(random_salt()) {}

Client::~Client() {
  if (child_) {
    if (!child_->exit_code()) child_->kill();
    child_->cancel_reads();
  }
  stop_threads();
}

int Client::pid() const { return child_ ? child_->pid() : 0; }

void Client::start_worker(const char* name, std::function<void()> work) {
  {
    std::lock_guard lock(threads_mutex_);
    ++threads_running_;
  }
  // Counted off however the work ends, even when no thread could be made for it; told
  // under the lock, since the waiting destructor may free the client as soon as it sees 0.
  std::shared_ptr<void> done(nullptr, [this](void*) {
    std::lock_guard lock(threads_mutex_);
    --threads_running_;
    threads_cv_.notify_all();
  });
  platform::workers::start(name, [done, work = std::move(work)] { work(); });
}

void Client::start_threads() {
  start_worker("claude-stdout", [this] {
    // Lines are split here and read into records on the loop, which then frees them: one
    // hand-over a read, whatever the number of lines in it.
    // A batch holds what one read brought (and the end of a line begun before it), so it
    // is sized by the read rather than by the largest read there could be: under a stream
    // of small records, many batches wait at once.
    Batch batch;
    LineReader lines(
        [&](std::string_view line) {
          batch.text.insert(batch.text.end(), line.begin(), line.end());
          batch.text.push_back('\n');
        },
        [&](std::size_t bytes) { batch.overflows.push_back(bytes); }, config_.max_line_bytes);
    std::vector<char> buf(READ_CHUNK);
    for (;;) {
      const std::size_t n = child_->read_stdout(buf.data(), buf.size());
      if (n == 0) break;
      batch.text.reserve(batch.text.size() + n + RecordReader::padding());
      lines.feed(std::string_view(buf.data(), n));
      batch.used = batch.text.size();
      if (!batch.empty()) {
        hand_over(std::move(batch));
        batch = Batch{};
      }
    }
    lines.finish();
    batch.used = batch.text.size();
    if (!batch.empty()) hand_over(std::move(batch));
    asio::post(io_, [this] { stream_ended(); });
  });

  start_worker("claude-stderr", [this] {
    std::vector<std::string> batch;
    LineReader lines([&](std::string_view line) { batch.emplace_back(line); },
                     [&](std::size_t) { batch.emplace_back("(an over-long line of error output was left out)"); },
                     MAX_STDERR_LINE);
    std::vector<char> buf(READ_CHUNK);
    for (;;) {
      const std::size_t n = child_->read_stderr(buf.data(), buf.size());
      if (n == 0) break;
      lines.feed(std::string_view(buf.data(), n));
      post_stderr(batch);
    }
    lines.finish();  // a last line without its line break
    post_stderr(batch);
    {
      std::lock_guard lock(stderr_mutex_);
      stderr_ended_ = true;
    }
    stderr_cv_.notify_all();
  });

  start_worker("claude-stdin", [this] {
    for (;;) {
      std::string data;
      {
        std::unique_lock lock(write_mutex_);
        write_cv_.wait(lock, [&] { return !write_queue_.empty() || write_close_; });
        if (write_queue_.empty()) break;
        // Everything queued goes out in one write.
        while (!write_queue_.empty()) {
          data += write_queue_.front();
          write_queue_.pop_front();
        }
      }
      if (!stdin_broken_ && !child_->write_stdin(data)) stdin_broken_ = true;
    }
    child_->close_stdin();
  });
}

void Client::hand_over(Batch batch) {
  batch.text.resize(batch.used + RecordReader::padding(), '\0');
  {
    std::unique_lock lock(flow_mutex_);
    flow_cv_.wait(lock, [&] { return queued_bytes_ < MAX_QUEUED_BYTES || flow_stop_; });
    queued_bytes_ += batch.used;
  }
  asio::post(io_, [this, b = std::move(batch)]() mutable { take(std::move(b)); });
}

void Client::take(Batch batch) {
  {
    std::lock_guard lock(flow_mutex_);
    queued_bytes_ -= batch.used;
  }
  flow_cv_.notify_one();
  for (std::size_t bytes : batch.overflows) {
    if (config_.on_bad_line) config_.on_bad_line("line too long", bytes);
  }
  const char* text = batch.text.data();
  for (std::size_t at = 0; at < batch.used;) {
    const auto* end = static_cast<const char*>(std::memchr(text + at, '\n', batch.used - at));
    const std::size_t length = static_cast<std::size_t>(end - (text + at));
    Record record;
    std::string reason;
    const std::string_view line(text + at, length);
    if (record_reader_.read(line, batch.text.size() - at, record, reason)) {
      dispatch(record);
    } else {
      if (config_.on_bad_line) config_.on_bad_line(reason, length);
      // Claude Code waits for the answer to its request: it is told the request failed.
      if (auto id = record_reader_.unreadable_request_id(line)) {
        write_record(
            {{"type", "control_response"},
             {"response",
              {{"subtype", "error"}, {"request_id", *id}, {"error", "the request could not be read: " + reason}}}});
      }
    }
    at += length + 1;
  }
}

void Client::stop_flow() {
  {
    std::lock_guard lock(flow_mutex_);
    flow_stop_ = true;
  }
  flow_cv_.notify_all();
}

void Client::post_stderr(std::vector<std::string>& batch) {
  if (batch.empty()) return;
  asio::post(io_, [this, b = std::move(batch)] {
    for (const auto& l : b) {
      if (config_.on_stderr) config_.on_stderr(l);
    }
  });
  batch.clear();
}

asio::awaitable<void> Client::drain_stderr(std::chrono::milliseconds bound) {
  {
    std::unique_lock lock(stderr_mutex_);
    stderr_cv_.wait_for(lock, bound, [&] { return stderr_ended_; });
  }
  // The reader posted its last lines before it said it had ended: they run before this.
  co_await asio::post(io_, asio::use_awaitable);
}

void Client::stop_threads() {
  stop_flow();
  {
    std::lock_guard lock(write_mutex_);
    write_close_ = true;
  }
  write_cv_.notify_all();
  std::unique_lock lock(threads_mutex_);
  threads_cv_.wait(lock, [&] { return threads_running_ == 0; });
}

void Client::write_record(const json& record) {
  std::string line = dump_line(record);
  {
    std::lock_guard lock(write_mutex_);
    if (write_close_) return;
    write_queue_.push_back(std::move(line));
  }
  write_cv_.notify_one();
}

asio::awaitable<ConnectResult> Client::connect() {
  ConnectResult result;
  std::string error;
  auto argv = build_command_line(config_.session, error);
  if (!argv) {
    result.error = error;
    co_return result;
  }
  argv_ = *argv;
  platform::SpawnOptions spawn_options;
  spawn_options.argv = argv_;
  spawn_options.cwd = config_.session.cwd;
  if (!config_.session.env.empty()) {
    platform::Environment env = platform::all_env_vars();
    for (const auto& [name, value] : config_.session.env) platform::set_variable(env, name, &value);
    spawn_options.env = std::move(env);
  }
  auto spawned = platform::spawn(spawn_options);
  if (!spawned) {
    switch (spawned.failure) {
      case platform::SpawnFailure::not_found:
        result.error = "Claude Code was not found at " + argv_.front() + ".";
        break;
      case platform::SpawnFailure::bad_folder:
        result.error = "The project folder " + config_.session.cwd + " cannot be opened.";
        break;
      default: result.error = spawned.message.empty() ? "the program could not be started" : spawned.message;
    }
    co_return result;
  }
  child_ = std::move(spawned.process);
  start_threads();

  json request = {{"subtype", "initialize"}};
  if (!config_.hooks.empty()) {
    json hooks = json::object();
    for (std::size_t i = 0; i < config_.hooks.size(); ++i) {
      const auto& h = config_.hooks[i];
      const std::string id = "hook_" + std::to_string(i);
      hook_callbacks_[id] = h.callback;
      hooks[h.event].push_back({{"matcher", h.matcher}, {"hookCallbackIds", {id}}});
    }
    request["hooks"] = hooks;
  }
  ControlAnswer answer = co_await control(std::move(request), config_.initialize_timeout);
  switch (answer.failure) {
    case ControlFailure::none:
      result.ok = true;
      server_info_ = answer.value.is_object() ? answer.value : json::object();
      result.server_info = server_info_;
      break;
    case ControlFailure::timeout: result.error = "Control request timeout: initialize"; break;
    case ControlFailure::closed: {
      auto code = child_->wait_for(std::chrono::milliseconds(500));
      // Claude Code's reason is in its last error output: let every line of it arrive
      // before the failure is told.
      co_await drain_stderr(std::chrono::milliseconds(1000));
      result.error = "Claude Code exited before it finished starting up";
      if (code) result.error += " (exit code " + std::to_string(*code) + ")";
      result.error += ".";
      break;
    }
    default: result.error = answer.error;
  }
  co_return result;
}

void Client::dispatch(Record& record) {
  if (record.type == "control_response") {
    on_response(record.control);
  } else if (record.type == "control_request") {
    on_request(std::move(record.control));
  } else if (record.type == "control_cancel_request") {
    on_cancel(record.request_id);
  } else if (sink_ && records_.empty() && !control_ahead_) {
    sink_(record);
    return;
  } else {
    records_.push_back(std::move(record));
    if (sink_) post_drain();
    return;
  }
  // What the control traffic set going (an answer's waiter, a request's handler) runs
  // before the records that came after it, in this read or a later one.
  control_ahead_ = true;
}

void Client::post_drain() {
  if (drain_posted_) return;
  drain_posted_ = true;
  asio::post(io_, [this] {
    drain_posted_ = false;
    drain();
  });
}

void Client::drain() {
  // Posted after what the control traffic set going, so that has run by now.
  control_ahead_ = false;
  while (!records_.empty()) {
    Record r = std::move(records_.front());
    records_.pop_front();
    sink_(r);
  }
  if (ended_ && on_end_) std::exchange(on_end_, nullptr)();
}

void Client::stream_ended() {
  ended_ = true;
  for (auto& [id, out] : outgoing_) out->timer.cancel();
  // Claude Code is gone: every question it asked is withdrawn.
  auto incoming = std::move(incoming_);
  incoming_.clear();
  for (auto& [id, signal] : incoming) signal->emit(asio::cancellation_type::terminal);
  if (sink_ && records_.empty() && on_end_) std::exchange(on_end_, nullptr)();
}

void Client::read_records(std::function<void(Record&)> sink, std::function<void()> on_end) {
  sink_ = std::move(sink);
  on_end_ = std::move(on_end);
  drain();
}

std::string Client::send_user_message(const std::string& text) {
  if (!child_) return "Claude Code is not running.";
  if (ended_ || stdin_broken_ || disconnected_) return "Claude Code has stopped, so the message could not be sent.";
  write_record({{"type", "user"},
                {"message", {{"role", "user"}, {"content", text}}},
                {"parent_tool_use_id", nullptr},
                {"session_id", "default"}});
  return {};
}

asio::awaitable<ControlAnswer> Client::control(json request, std::chrono::milliseconds timeout) {
  ControlAnswer answer;
  if (!child_) {
    answer.failure = ControlFailure::not_connected;
    answer.error = "Claude is not running.";
    co_return answer;
  }
  if (ended_ || disconnected_ || stdin_broken_) {
    answer.failure = ControlFailure::closed;
    answer.error = "Claude Code is no longer running.";
    co_return answer;
  }
  const std::string id = "req_" + std::to_string(++next_id_) + "_" + id_salt_;
  auto out = std::make_shared<Outgoing>(io_);
  outgoing_[id] = out;
  write_record({{"type", "control_request"}, {"request_id", id}, {"request", std::move(request)}});
  out->timer.expires_after(timeout);
  asio::error_code ec;
  co_await out->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  outgoing_.erase(id);
  if (out->done) {
    if (out->refused) {
      answer.failure = ControlFailure::refused;
      answer.error = out->error;
    } else {
      answer.value = std::move(out->value);
    }
  } else if (ended_ || disconnected_) {
    answer.failure = ControlFailure::closed;
    answer.error = "Claude Code is no longer running.";
  } else {
    answer.failure = ControlFailure::timeout;
    answer.error = "Claude Code did not answer.";
  }
  co_return answer;
}

void Client::on_response(const json& response) {
  auto it = outgoing_.find(text_field(response, "request_id"));
  if (it == outgoing_.end()) return;  // answered too late, or never asked
  auto& out = *it->second;
  if (out.done) return;
  out.done = true;
  if (text_field(response, "subtype") == "error") {
    out.refused = true;
    auto err = response.find("error");
    out.error = err != response.end() && err->is_string() ? err->get<std::string>()
                                                          : (err != response.end() ? err->dump() : "");
  } else {
    auto value = response.find("response");
    out.value = value != response.end() && value->is_object() ? *value : json::object();
  }
  out.timer.cancel();
}

void Client::on_request(json record) {
  const std::string id = text_field(record, "request_id");
  json request = record.value("request", json::object());
  if (!request.is_object()) request = json::object();
  const std::string subtype = text_field(request, "subtype");
  auto signal = std::make_shared<asio::cancellation_signal>();
  incoming_[id] = signal;
  asio::co_spawn(io_, answer_request(subtype, std::move(request)),
                 asio::bind_cancellation_slot(signal->slot(), [this, id, signal](std::exception_ptr ep, json answer) {
                   auto it = incoming_.find(id);
                   if (it == incoming_.end() || it->second != signal) return;  // withdrawn: no answer
                   incoming_.erase(it);
                   json response = {{"request_id", id}};
                   if (ep) {
                     std::string message = "the request failed";
                     try {
                       std::rethrow_exception(ep);
                     } catch (const std::exception& e) {
                       message = e.what();
                     } catch (...) {
                     }
                     response["subtype"] = "error";
                     response["error"] = message;
                   } else {
                     response["subtype"] = "success";
                     response["response"] = std::move(answer);
                   }
                   write_record({{"type", "control_response"}, {"response", std::move(response)}});
                 }));
}

void Client::on_cancel(const std::string& request_id) {
  auto it = incoming_.find(request_id);
  if (it == incoming_.end()) return;
  auto signal = it->second;
  incoming_.erase(it);
  signal->emit(asio::cancellation_type::terminal);
}

asio::awaitable<json> Client::answer_request(std::string subtype, json request) {
  if (subtype == "can_use_tool") {
    if (!config_.can_use_tool) throw std::runtime_error("no permission callback");
    std::string tool = text_field(request, "tool_name");
    json input = request.value("input", json::object());
    json context = request;
    context.erase("subtype");
    context.erase("tool_name");
    context.erase("input");
    PermissionResult r = co_await config_.can_use_tool(tool, input, std::move(context));
    if (r.allow) {
      co_return json{{"behavior", "allow"}, {"updatedInput", r.updated_input.is_null() ? input : r.updated_input}};
    }
    co_return json{{"behavior", "deny"}, {"message", r.message}, {"interrupt", r.interrupt}};
  }
  if (subtype == "hook_callback") {
    auto it = hook_callbacks_.find(text_field(request, "callback_id"));
    if (it == hook_callbacks_.end() || !it->second) throw std::runtime_error("no hook callback with that id");
    co_return co_await it->second(request.value("input", json::object()), request.value("tool_use_id", json()),
                                  json::object());
  }
  if (subtype == "mcp_message") {
    const std::string name = text_field(request, "server_name");
    json message = request.value("message", json::object());
    for (const auto& server : config_.tool_servers) {
      if (server && server->name() == name) {
        json reply = co_await server->handle(std::move(message));
        co_return json{{"mcp_response", std::move(reply)}};
      }
    }
    co_return json{{"mcp_response",
                    {{"jsonrpc", "2.0"},
                     {"id", message.is_object() && message.contains("id") ? message["id"] : json()},
                     {"error", {{"code", -32601}, {"message", "No tool server named " + name}}}}}};
  }
  throw std::runtime_error("Unsupported control request subtype: " + subtype);
}

asio::awaitable<void> Client::wait_exit(std::chrono::milliseconds bound) {
  asio::steady_timer timer(io_);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!child_->exit_code() && std::chrono::steady_clock::now() < deadline) {
    timer.expires_after(std::chrono::milliseconds(20));
    asio::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

asio::awaitable<std::optional<int>> Client::exit_status(std::chrono::milliseconds bound) {
  if (!child_) co_return std::nullopt;
  co_await wait_exit(bound);
  co_return child_->exit_code();
}

asio::awaitable<void> Client::disconnect() {
  if (disconnected_ || !child_) co_return;
  disconnected_ = true;
  {
    std::lock_guard lock(write_mutex_);
    write_close_ = true;  // the writer flushes what is queued, then closes Claude Code's input
  }
  write_cv_.notify_all();
  co_await wait_exit(EXIT_WAIT);
  if (!child_->exit_code()) {
    child_->terminate();
    co_await wait_exit(TERMINATE_WAIT);
  }
  if (!child_->exit_code()) {
    child_->kill();
    co_await wait_exit(TERMINATE_WAIT);
  }
  // A command Claude Code left running may hold its output pipes open.
  child_->cancel_reads();
  stop_threads();
}

}  // namespace vellora::sdk
