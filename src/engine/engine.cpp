#include "engine/engine.h"

#include <algorithm>
#include <future>
#include <mutex>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "agent_sdk/messages.h"
#include "agent_sdk/options.h"
#include "claude_code/claude_locator.h"
#include "engine/engine_impl.h"
#include "engine/message_events.h"
#include "engine/startup_message.h"
#include "platform/workers.h"
#include "store/stream_log.h"
#include "text/text_trim.h"

namespace vellora::engine {

using nlohmann::json;
using namespace std::chrono_literals;

const char* const ENVIRONMENT_PROMPT =
    "\n\nVELLORA ENVIRONMENT\n"
    "You are running inside Vellora, a Windows desktop application that drives Claude Code via the Claude "
    "Agent SDK. There is no terminal in this session. Tool approval prompts are handled by native Windows "
    "dialogs, not terminal key-presses. The user types in a GUI message box and reads replies in a read-only "
    "text box, where Markdown is shown as formatted text. References to terminal spinners, colour codes, and "
    "interactive pickers do not apply here.\n"
    "Anything meant for the user must be written as visible reply text, never only in your thinking: "
    "thinking may be hidden or summarised, and many users never see it. When the user sends a message while "
    "you are working, answer it in visible text before continuing.\n"
    "Text the user is meant to copy, such as a command to run or a prompt to paste somewhere else, goes in a "
    "fenced code block, never a quote or plain prose: Vellora's Copy code finds code and nothing else, and "
    "selecting a passage by hand with a screen reader is slow.\n"
    "A file the user inserts reaches you as an @ mention. Claude Code includes only small files itself, so a "
    "larger one arrives as just its path: read it with the Read tool and carry on, without remarking that it "
    "was not included.";

namespace {

json opt_json(const std::optional<std::string>& v) { return v ? json(*v) : json(); }

double mono_now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

StreamLogSink stream_log_sink(std::shared_ptr<StreamLog> log) {
  if (!log) return nullptr;
  return [log](const json& record) {
    json fields = record;
    const std::string ev = fields.value("ev", "");
    fields.erase("ev");
    log->event(ev, fields);
  };
}

std::optional<std::string> system_cli_path() { return resolve_cli_exe(); }

// ---------------------------------------------------------------------------------------

Engine::Impl::Impl(EventCallback ev, PermissionHandler ph, EngineSettings s)
    : on_event(std::move(ev)), permission_handler(std::move(ph)), settings(std::move(s)),
      work(asio::make_work_guard(io)), modes(settings.permission_mode) {
  wanted_model = settings.model;
  wanted_effort = settings.effort;
  memory.mode_reported = [this](const std::string& mode) { return locked([&] { return modes.reported(mode); }); };
}

void Engine::Impl::raise(Event event) {
  if (closed) return;
  try {
    if (on_event) on_event(std::move(event));
  } catch (...) {
  }
}

void Engine::Impl::log(const char* ev, json fields) {
  if (!settings.stream_log) return;
  fields["ev"] = ev;
  try {
    settings.stream_log(fields);
  } catch (...) {
  }
}

void Engine::Impl::flush() {
  for (auto& rec : out.logs) {
    if (settings.stream_log) {
      try {
        settings.stream_log(rec);
      } catch (...) {
      }
    }
  }
  busy = turns.busy();
  for (auto& e : out.events) raise(std::move(e));
  out.logs.clear();
  out.events.clear();
}

std::vector<std::string> Engine::Impl::recent(std::size_t limit) const {
  std::lock_guard lock(mutex);
  std::size_t n = limit == 0 ? stderr_ring.size() : std::min(limit, stderr_ring.size());
  return {stderr_ring.end() - static_cast<long>(n), stderr_ring.end()};
}

void Engine::Impl::on_stderr(const std::string& raw) {
  try {
    std::string line(trimmed_end_view(raw));
    if (line.empty()) return;
    {
      std::lock_guard lock(mutex);
      stderr_ring.push_back(line);
      while (stderr_ring.size() > STDERR_KEEP) stderr_ring.pop_front();
    }
    log("cli_stderr", {{"line", utf8_prefix(line, 500)}});
  } catch (...) {
  }
}

// -- connecting -----------------------------------------------------------------------

sdk::ClientConfig Engine::Impl::client_config(const std::string& path) {
  sdk::ClientConfig cfg;
  auto& o = cfg.session;
  o.cli_path = path;
  o.cwd = settings.cwd.value_or("");
  {
    std::lock_guard lock(mutex);
    modes.connecting();
    o.permission_mode = modes.wanted();
    o.model = wanted_model;
    o.effort = wanted_effort;
  }
  // A saved value that fails its check is left to Claude Code's own default rather
  // than keeping the session from starting.
  if (o.model && !sdk::valid_model(*o.model)) {
    log("option_dropped", {{"option", "model"}});
    o.model.reset();
  }
  if (o.effort && !sdk::valid_effort(*o.effort)) {
    log("option_dropped", {{"option", "effort"}});
    o.effort.reset();
  }
  if (!sdk::valid_permission_mode(o.permission_mode)) {
    log("option_dropped", {{"option", "permission_mode"}});
    o.permission_mode = "default";
  }
  o.resume = settings.resume;
  o.append_system_prompt = std::string(ENVIRONMENT_PROMPT) + settings.system_prompt_extra;
  for (const auto& s : settings.mcp_servers) {
    if (s) o.mcp_server_names.push_back(s->name());
  }
  o.strict_mcp = settings.strict_mcp;
  o.builtin_tools = settings.builtin_tools;
  o.allowed_tools = settings.allowed_tools;
  o.disallowed_tools = {"AskUserQuestion"};
  o.include_partial_messages = settings.stream_text;
  o.setting_sources =
      settings.skip_user_config ? std::vector<std::string>{} : std::vector<std::string>{"user", "project", "local"};
  o.extra_flags = {"replay-user-messages", "allow-dangerously-skip-permissions"};
  // File checkpointing, which file rewinds need, is switched on through Claude Code's
  // environment.
  o.env = {{"CLAUDE_CODE_ENABLE_SDK_FILE_CHECKPOINTING", "true"}};

  std::string matcher;
  for (const char* t : GUARDED_TOOLS) matcher += (matcher.empty() ? "" : "|") + std::string(t);
  Impl* self = this;  // the loop thread keeps the engine alive while its handlers run
  cfg.hooks.push_back({"PreToolUse", matcher, [self](json input, json, json) { return self->pre_tool_hook(input); }});
  cfg.can_use_tool = [self](std::string tool, json input, json ctx) {
    return self->permission_callback(std::move(tool), std::move(input), std::move(ctx));
  };
  cfg.tool_servers = settings.mcp_servers;
  cfg.initialize_timeout = settings.timeouts.handshake;
  cfg.on_stderr = [self](const std::string& line) { self->on_stderr(line); };
  cfg.on_bad_line = [self](const std::string& reason, std::size_t bytes) {
    self->log("msg_unparsed",
              {{"type", nullptr}, {"subtype", nullptr}, {"keys", json::array()}, {"error", reason}, {"bytes", bytes}});
  };
  return cfg;
}

void Engine::Impl::connect_failed(const std::string& error) {
  if (shutting_down) return;  // our own shutdown ended the start
  log("connect", {{"ok", false}, {"error", error}, {"skip_user_config", settings.skip_user_config}});
  raise(ev::Error{startup_message(error, cli_path, recent(12)), true});
  if (is_handshake_timeout(error)) {
    if (vellora::is_shim_path(cli_path)) {
      raise(ev::CliShimBlocked{cli_path});
    } else if (!settings.skip_user_config) {
      raise(ev::StartupTimeout{});
    }
  }
}

asio::awaitable<void> Engine::Impl::connect() {
  std::string path = settings.cli_path ? *settings.cli_path : system_cli_path().value_or("");
  locked([&] { cli_path = path; });
  if (vellora::is_shim_path(path)) {
    // A wrapper script cannot carry a live session: refuse at once rather than wait for a
    // handshake that will never come.
    log("connect", {{"ok", false}, {"error", "wrapper script"}, {"skip_user_config", settings.skip_user_config}});
    raise(ev::Error{wrapper_refused_message(path)});
    raise(ev::CliShimBlocked{path});
    co_return;
  }
  if (path.empty()) {
    connect_failed("Claude Code could not be found on this PC.");
    co_return;
  }
  client = std::make_unique<sdk::Client>(io, client_config(path));
  has_client = true;
  sdk::ConnectResult r = co_await client->connect();
  if (!r.ok) {
    connect_failed(r.error);
    co_return;
  }
  log("connect", {{"ok", true},
                  {"resume", opt_json(settings.resume)},
                  {"model", opt_json(locked([&] { return wanted_model; }))},
                  {"effort", opt_json(locked([&] { return wanted_effort; }))},
                  {"cwd", settings.cwd.value_or("")}});
  json models = json::array();
  auto it = r.server_info.find("models");
  if (it != r.server_info.end()) {
    if (it->is_array()) {
      models = *it;
    } else {
      log("models_error", {{"error", "the model list is not a list"}});
    }
  }
  raise(ev::Models{std::move(models)});
  raise(ev::Ready{});
  // The messages that came during the handshake follow `ready`, then each as it comes.
  Impl* self = this;  // the loop thread keeps the engine alive while its handlers run
  client->read_records(
      [self](sdk::Record& rec) {
        try {
          self->handle_record(rec);
        } catch (const std::exception& e) {
          // One record that cannot be handled never ends the session.
          self->out = Output{};
          self->log("msg_unparsed",
                    {{"type", rec.type}, {"subtype", rec.subtype}, {"keys", rec.keys}, {"error", e.what()}});
        }
      },
      [self] { self->submit([self]() -> asio::awaitable<void> { co_await self->stream_ended(); }); });
}

// -- the message stream -----------------------------------------------------------------

void Engine::Impl::handle_record(sdk::Record& rec) {
  if (rec.type == "command_lifecycle") {
    turns.remote_command(rec.state, rec.command_uuid, out);
    flush();
    return;
  }
  auto& parsed = rec.message;
  if (!parsed) {
    log("msg_unparsed", {{"type", rec.type}, {"subtype", rec.subtype}, {"keys", rec.keys}});
    return;
  }
  if (auto* se = std::get_if<sdk::StreamEvent>(&*parsed)) {
    stream_events(*se, !turns.busy(), out);
    flush();
    return;
  }
  if (auto* u = std::get_if<sdk::UserMessage>(&*parsed)) {
    if (auto text = prompt_text(*u)) {
      out.raise(ev::Prompt{u->uuid, *text});
      if (turns.take_remote_prompt(u->uuid)) out.raise(ev::RemotePrompt{std::move(*text)});
    }
  }
  const bool is_assistant = std::holds_alternative<sdk::AssistantMessage>(*parsed);
  turns.continuation_check(is_assistant, mono_now(), out);
  const bool idle = turns.count_message();
  if (settings.stream_log) out.logs.push_back(message_record(*parsed, idle, turns.turn(), turns.seq()));
  message_events(*parsed, idle, memory, out);
  if (is_assistant) turns.assistant_seen(idle);
  if (std::holds_alternative<sdk::ResultMessage>(*parsed)) turns.result_seen(idle, mono_now(), out);
  flush();
}

asio::awaitable<void> Engine::Impl::stream_ended() {
  if (!shutting_down) {
    auto code = co_await client->exit_status(2s);
    if (code && *code != 0) {
      const std::string error = "Claude Code stopped unexpectedly (exit code " + std::to_string(*code) + ").";
      log("reader_error", {{"error", error}});
      raise(ev::Error{error, true});
    } else {
      log("reader_end");
    }
  }
  turns.stream_closed(out);
  flush();
}

// -- Claude Code's questions --------------------------------------------------------------

asio::awaitable<sdk::PermissionResult> Engine::Impl::permission_callback(std::string tool, json input, json ctx) {
  PermissionAnswer answer = PermissionAnswer::refused();
  try {
    answer = co_await permission_handler(tool, input, std::move(ctx));
  } catch (...) {
    answer = PermissionAnswer::refused();  // a withdrawn request is answered with nothing, whatever this says
  }
  sdk::PermissionResult r;
  r.allow = answer.allow;
  if (answer.allow) {
    r.updated_input = std::move(input);
  } else {
    r.message = std::move(answer.refusal);
  }
  co_return r;
}

asio::awaitable<json> Engine::Impl::pre_tool_hook(json input) {
  ToolGuard guard;
  {
    std::lock_guard lock(mutex);
    guard = tool_guard;
  }
  if (guard) {
    std::optional<std::string> name;
    if (input.is_object() && input.value("tool_name", json()).is_string()) name = input["tool_name"].get<std::string>();
    std::optional<std::string> reason;
    try {
      reason = guard(name);
    } catch (...) {
    }
    if (reason && !reason->empty()) {
      co_return json{
          {"hookSpecificOutput",
           {{"hookEventName", "PreToolUse"}, {"permissionDecision", "deny"}, {"permissionDecisionReason", *reason}}}};
    }
  }
  co_return json::object();
}

asio::awaitable<void> Engine::Impl::close_session() {
  if (client) {
    if (!memory.live_tasks.empty()) {
      log("stop_live_tasks", {{"count", memory.live_tasks.size()}});
      auto remaining = std::make_shared<std::size_t>(memory.live_tasks.size());
      auto all_done = std::make_shared<asio::steady_timer>(io, settings.timeouts.task_stop);
      Impl* self = this;  // the loop thread keeps the engine alive while its handlers run
      for (const auto& id : memory.live_tasks) {
        submit([self, id, remaining, all_done]() -> asio::awaitable<void> {
          json request = {{"subtype", "stop_task"}, {"task_id", id}};
          co_await self->control(std::move(request), self->settings.timeouts.task_stop);
          if (--*remaining == 0) all_done->cancel();
        });
      }
      asio::error_code ec;
      co_await all_done->async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (*remaining != 0) log("stop_live_tasks_timeout");
    }
    try {
      co_await client->disconnect();
    } catch (...) {
    }
  }
  closed = true;
  work.reset();
  io.stop();
}

// ---------------------------------------------------------------------------------------

Engine::Engine(EventCallback on_event, PermissionHandler permission_handler, EngineSettings settings)
    : impl_(std::make_shared<Impl>(std::move(on_event), std::move(permission_handler), std::move(settings))) {}

Engine::~Engine() { shutdown(); }

void Engine::start() {
  if (impl_->loop_exists) return;
  std::promise<void> loop_made;
  auto loop_future = loop_made.get_future();
  auto impl = impl_;
  // The loop is a worker, which the process's one shutdown wait joins.
  platform::workers::start("claude-engine", [impl, &loop_made]() mutable {
    impl->submit([raw = impl.get()]() -> asio::awaitable<void> { co_await raw->connect(); });
    impl->loop_exists = true;
    loop_made.set_value();
    try {
      impl->io.run();
    } catch (...) {
    }
    try {
      impl->client.reset();
    } catch (...) {
    }
    impl->has_client = false;
    impl.reset();
  });
  loop_future.wait();
}

void Engine::shutdown() {
  auto& impl = *impl_;
  if (impl.closing_submitted.exchange(true)) return;
  impl.log("shutdown");
  impl.shutting_down = true;
  if (!impl.loop_exists) return;
  if (impl.io.stopped()) return;
  Impl* self = impl_.get();
  impl.submit([self]() -> asio::awaitable<void> { co_await self->close_session(); });
}

std::vector<std::string> Engine::recent_stderr(std::size_t limit) const { return impl_->recent(limit); }

void Engine::set_tool_guard(ToolGuard guard) {
  impl_->locked([&] { impl_->tool_guard = std::move(guard); });
}

std::string Engine::cli_path() const {
  return impl_->locked([&] { return impl_->cli_path; });
}

}  // namespace vellora::engine
