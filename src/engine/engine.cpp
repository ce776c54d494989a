#include "engine/engine.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "agent_sdk/client.h"
#include "agent_sdk/messages.h"
#include "agent_sdk/options.h"
#include "claude_code/claude_locator.h"
#include "conversation/task_board.h"
#include "engine/events.h"
#include "engine/permission_modes.h"
#include "engine/turns.h"
#include "platform/environment.h"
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

const char* const WRAPPER_PARAGRAPH_HEAD =
    "Vellora ended up talking to a wrapper script instead of the real Claude Code program:";
const char* const WRAPPER_PARAGRAPH_TAIL =
    "One-off commands work through that wrapper, which is why signing in succeeded, but a live conversation "
    "cannot pass through it. Vellora normally finds the real program behind such a wrapper by asking Claude "
    "Code itself, so reaching this message means that lookup failed too.";

std::string wrapper_paragraph(const std::string& path) {
  return std::string(WRAPPER_PARAGRAPH_HEAD) + "\n    " + path + "\n\n" + WRAPPER_PARAGRAPH_TAIL;
}

bool contains_nocase(const std::string& text, const std::string& needle) {
  auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

bool task_subtype(const std::string& s) {
  return s == "task_started" || s == "task_updated" || s == "task_progress" || s == "task_notification";
}

json block_summary(const sdk::Block& b) {
  return std::visit(
      [](const auto& v) -> json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, sdk::TextBlock>) {
          return {{"k", "text"}, {"len", utf8_length(v.text)}, {"preview", utf8_prefix(v.text, 120)}};
        } else if constexpr (std::is_same_v<T, sdk::ThinkingBlock>) {
          return {{"k", "thinking"}, {"len", utf8_length(v.thinking)}};
        } else if constexpr (std::is_same_v<T, sdk::ToolUseBlock>) {
          return {{"k", "tool_use"}, {"name", v.name}, {"id", v.id}};
        } else if constexpr (std::is_same_v<T, sdk::ToolResultBlock>) {
          return {{"k", "tool_result"}, {"id", v.tool_use_id}, {"err", v.is_error}};
        } else {
          return {{"k", v.kind}};
        }
      },
      b);
}

json blocks_summary(const std::vector<sdk::Block>& blocks) {
  json out = json::array();
  for (const auto& b : blocks) out.push_back(block_summary(b));
  return out;
}

json opt_json(const std::optional<std::string>& v) { return v ? json(*v) : json(); }

double mono_now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The engine threads of the process (workers, which the process's shutdown wait joins),
// each until it has finished or been let go.
struct ThreadRecord {
  std::shared_ptr<std::promise<void>> done_signal;
  std::shared_future<void> done;
  bool told = false;  // shut down
  bool finished() const { return done.wait_for(0s) == std::future_status::ready; }
};

std::mutex closing_lock;
std::vector<std::unique_ptr<ThreadRecord>>& closing() {
  static auto* list = new std::vector<std::unique_ptr<ThreadRecord>>();
  return *list;
}

}  // namespace

std::string wrapper_refused_message(const std::string& cli_path) {
  return "Could not start Claude.\n\n" + wrapper_paragraph(cli_path);
}

std::string exit_reason_lines(const std::vector<std::string>& recent) {
  constexpr std::size_t kLines = 5, kChars = 500;
  static const char* hex = "0123456789ABCDEF";
  std::vector<std::string> shown;
  std::size_t left = kChars;  // characters still to give, newest lines first
  for (auto it = recent.rbegin(); it != recent.rend() && shown.size() < kLines && left > 0; ++it) {
    std::string line;
    for (std::size_t i = 0; i < it->size(); ++i) {
      const auto c = static_cast<unsigned char>((*it)[i]);
      if ((c & 0xC0) == 0x80) {  // the rest of a character already counted
        line += static_cast<char>(c);
        continue;
      }
      if (left == 0) break;
      --left;
      if (c < 0x20 || c == 0x7F) {
        line += "\\x";
        line += hex[c >> 4];
        line += hex[c & 15];
      } else {
        line += static_cast<char>(c);
      }
    }
    shown.push_back(std::move(line));
  }
  std::string out;
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) out += (out.empty() ? "" : "\n") + *it;
  return out;
}

std::string startup_message(const std::string& failure, const std::string& cli_path,
                            const std::vector<std::string>& recent) {
  if (!contains_nocase(failure, "control request timeout")) {
    std::string m = "Could not start Claude: " + failure;
    // Claude Code that ends at once says why on its error output; without those lines the
    // user would have nothing to go on.
    if (contains_nocase(failure, "exited before it finished starting up") && !recent.empty()) {
      m += "\n\nClaude reported this while it was starting:\n" + exit_reason_lines(recent);
    }
    return m;
  }
  std::string m =
      "Could not start Claude. It launched, but never finished starting up, so Vellora stopped waiting after "
      "60 seconds.\n\n";
  if (vellora::is_shim_path(cli_path)) return m + wrapper_paragraph(cli_path);
  m += "This is usually caused by something in your own Claude configuration hanging on startup, most often "
       "an MCP server that has to launch a local program. Your account and your Claude installation are "
       "probably fine.";
  if (!recent.empty()) {
    m += "\n\nClaude reported this while it was starting:";
    for (const auto& line : recent) m += "\n" + line;
  }
  return m;
}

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

struct Engine::Impl {
  Impl(EventCallback ev, PermissionHandler ph, EngineSettings s)
      : on_event(std::move(ev)), permission_handler(std::move(ph)), settings(std::move(s)),
        work(asio::make_work_guard(io)), modes(settings.permission_mode) {
    wanted_model = settings.model;
    wanted_effort = settings.effort;
  }

  // -- state --------------------------------------------------------------------------
  EventCallback on_event;
  PermissionHandler permission_handler;
  EngineSettings settings;

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::atomic<bool> loop_exists{false};
  std::atomic<bool> has_client{false};
  std::atomic<bool> busy{false};
  std::atomic<bool> shutting_down{false};
  std::atomic<bool> closing_submitted{false};
  std::atomic<bool> closed{false};  // the session has ended: nothing more is raised
  ThreadRecord* record = nullptr;   // in the process's list, under closing_lock

  mutable std::mutex mutex;  // guards the fields below it
  ModeBook modes;
  std::optional<std::string> wanted_model, wanted_effort;
  std::deque<std::string> stderr_ring;
  ToolGuard tool_guard;
  std::string cli_path;

  // Loop only.
  std::unique_ptr<sdk::Client> client;
  TurnBook turns;
  std::set<std::string> live_tasks;
  std::string told_model;  // the model the last `model` event named

  // -- output -------------------------------------------------------------------------
  void raise(Event event) {
    if (closed) return;
    try {
      if (on_event) on_event(std::move(event));
    } catch (...) {
    }
  }
  void log(const char* ev, json fields = json::object()) {
    if (!settings.stream_log) return;
    fields["ev"] = ev;
    try {
      settings.stream_log(fields);
    } catch (...) {
    }
  }
  void flush(Output& out) {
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
  template <class F>
  void submit(F&& coroutine_fn) {
    asio::co_spawn(io, std::forward<F>(coroutine_fn), asio::detached);
  }

  std::vector<std::string> recent(std::size_t limit) const {
    std::lock_guard lock(mutex);
    std::size_t n = limit == 0 ? stderr_ring.size() : std::min(limit, stderr_ring.size());
    return {stderr_ring.end() - static_cast<long>(n), stderr_ring.end()};
  }

  void on_stderr(const std::string& raw) {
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

  // -- connecting ---------------------------------------------------------------------
  sdk::ClientConfig client_config(const std::string& path) {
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
      self->log(
          "msg_unparsed",
          {{"type", nullptr}, {"subtype", nullptr}, {"keys", json::array()}, {"error", reason}, {"bytes", bytes}});
    };
    return cfg;
  }

  void connect_failed(const std::string& error) {
    if (shutting_down) return;  // our own shutdown ended the start
    log("connect", {{"ok", false}, {"error", error}, {"skip_user_config", settings.skip_user_config}});
    raise(ev::Error{startup_message(error, cli_path, recent(12))});
    if (contains_nocase(error, "control request timeout")) {
      if (vellora::is_shim_path(cli_path)) {
        raise(ev::CliShimBlocked{cli_path});
      } else if (!settings.skip_user_config) {
        raise(ev::StartupTimeout{});
      }
    }
  }

  asio::awaitable<void> connect() {
    std::string path = settings.cli_path ? *settings.cli_path : system_cli_path().value_or("");
    {
      std::lock_guard lock(mutex);
      cli_path = path;
    }
    if (vellora::is_shim_path(path)) {
      // A wrapper script cannot carry a live session: refuse at once rather than wait
      // for a handshake that will never come.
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
                    {"model", opt_json(wanted_model_copy())},
                    {"effort", opt_json(wanted_effort_copy())},
                    {"cwd", settings.cwd.value_or("")}});
    Impl* self = this;  // the loop thread keeps the engine alive while its handlers run
    submit([self]() -> asio::awaitable<void> { co_await self->read_messages(); });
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
  }

  std::optional<std::string> wanted_model_copy() {
    std::lock_guard lock(mutex);
    return wanted_model;
  }
  std::optional<std::string> wanted_effort_copy() {
    std::lock_guard lock(mutex);
    return wanted_effort;
  }

  // -- the message reader ---------------------------------------------------------------
  asio::awaitable<void> read_messages() {
    for (;;) {
      std::optional<sdk::Record> rec = co_await client->next_record();
      if (!rec) break;
      try {
        handle_record(*rec);
      } catch (const std::exception& e) {
        // One record that cannot be handled never ends the session.
        log("msg_unparsed", {{"type", rec->type}, {"subtype", rec->subtype}, {"keys", rec->keys}, {"error", e.what()}});
      }
    }
    Output out;
    if (!shutting_down) {
      auto code = co_await client->exit_status(2s);
      if (code && *code != 0) {
        const std::string error = "Claude Code stopped unexpectedly (exit code " + std::to_string(*code) + ").";
        log("reader_error", {{"error", error}});
        raise(ev::Error{error});
      } else {
        log("reader_end");
      }
    }
    turns.stream_closed(out);
    flush(out);
  }

  void handle_record(sdk::Record& rec) {
    Output out;
    if (rec.type == "command_lifecycle") {
      turns.remote_command(rec.state, rec.command_uuid, out);
      flush(out);
      return;
    }
    auto& parsed = rec.message;
    if (!parsed) {
      log("msg_unparsed", {{"type", rec.type}, {"subtype", rec.subtype}, {"keys", rec.keys}});
      return;
    }
    if (auto* se = std::get_if<sdk::StreamEvent>(&*parsed)) {
      stream_event(*se);
      return;
    }
    if (auto* u = std::get_if<sdk::UserMessage>(&*parsed)) prompt_echo(*u, out);
    const bool is_assistant = std::holds_alternative<sdk::AssistantMessage>(*parsed);
    turns.continuation_check(is_assistant, mono_now(), out);
    const bool idle = turns.count_message();
    if (settings.stream_log) out.logs.push_back(message_record(*parsed, idle));
    message_events(*parsed, idle, out);
    if (is_assistant) turns.assistant_seen(idle);
    if (std::holds_alternative<sdk::ResultMessage>(*parsed)) turns.result_seen(idle, mono_now(), out);
    flush(out);
  }

  void stream_event(sdk::StreamEvent& se) {
    if (se.parent_tool_use_id) return;
    const bool idle = !turns.busy();
    const std::string kind = text_field(se.event, "type");
    if (kind == "content_block_delta") {
      auto found = se.event.find("delta");
      json delta = found != se.event.end() ? std::move(*found) : json::object();
      if (text_field(delta, "type") == "text_delta") {
        auto it = delta.find("text");
        std::string text =
            it != delta.end() && it->is_string() ? std::move(it->get_ref<std::string&>()) : std::string();
        if (!text.empty()) raise(ev::TextDelta{std::move(text), idle});
      }
    } else if (kind == "content_block_stop") {
      raise(ev::TextBlockEnd{idle});
    }
  }

  void prompt_echo(const sdk::UserMessage& u, Output& out) {
    if (u.uuid.empty()) return;
    std::string text;
    if (u.text) {
      text = *u.text;
    } else {
      for (const auto& b : u.content) {
        auto* t = std::get_if<sdk::TextBlock>(&b);
        if (!t) return;  // tool results, images: not a prompt
        text += (text.empty() && &b == &u.content.front() ? "" : "\n\n") + t->text;
      }
    }
    text = trim_white_space(text);
    out.raise(ev::Prompt{u.uuid, text});
    if (turns.take_remote_prompt(u.uuid)) out.raise(ev::RemotePrompt{text});
  }

  json message_record(const sdk::Message& m, bool idle) {
    json rec = {{"ev", "msg"}, {"turn", turns.turn()}, {"seq", turns.seq()}};
    if (idle) rec["idle"] = true;
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, sdk::AssistantMessage>) {
            rec["type"] = "assistant";
            rec["ptu"] = opt_json(v.parent_tool_use_id);
            rec["mid"] = v.message_id;
            rec["uuid"] = v.uuid;
            rec["stop"] = v.stop_reason;
            rec["sid"] = v.session_id;
            rec["blocks"] = blocks_summary(v.content);
          } else if constexpr (std::is_same_v<T, sdk::UserMessage>) {
            rec["type"] = "user";
            rec["ptu"] = opt_json(v.parent_tool_use_id);
            rec["uuid"] = v.uuid;
            rec["blocks"] = blocks_summary(v.content);
          } else if constexpr (std::is_same_v<T, sdk::SystemMessage>) {
            rec["type"] = "system";
            rec["subtype"] = v.subtype;
            if (v.subtype == "init") {
              rec["permissionMode"] = v.data.value("permissionMode", json());
            } else if (v.subtype == "bridge_state") {
              rec["state"] = v.data.value("state", json());  // never the session's link
            } else {
              rec["data"] = v.data;
            }
          } else if constexpr (std::is_same_v<T, sdk::ResultMessage>) {
            rec["type"] = "result";
            rec["is_error"] = v.is_error;
            rec["turns"] = v.num_turns;
            rec["cost"] = v.total_cost_usd;
            rec["reason"] = v.terminal_reason;
          } else if constexpr (std::is_same_v<T, sdk::RateLimitEvent>) {
            rec["type"] = "rate_limit";
            rec["rate_limit"] = v.rate_limit_info;
          }
        },
        m);
    return rec;
  }

  // Raises the message's events, moving its texts and values into them.
  void message_events(sdk::Message& m, bool idle, Output& out) {
    if (auto* a = std::get_if<sdk::AssistantMessage>(&m)) {
      // The model is told when it differs from the one last told since the last `init`.
      if (!a->model.empty() && a->model != told_model) {
        told_model = a->model;
        out.raise(ev::Model{std::move(a->model)});
      }
      for (auto& b : a->content) {
        if (auto* t = std::get_if<sdk::TextBlock>(&b)) {
          if (!is_white_space(t->text)) out.raise(ev::AssistantText{std::move(t->text), idle});
        } else if (auto* th = std::get_if<sdk::ThinkingBlock>(&b)) {
          if (!is_white_space(th->thinking)) out.raise(ev::Thinking{std::move(th->thinking), idle});
        } else if (auto* tu = std::get_if<sdk::ToolUseBlock>(&b)) {
          out.raise(ev::ToolUse{std::move(tu->name), std::move(tu->input), std::move(tu->id), idle});
        }
      }
    } else if (auto* u = std::get_if<sdk::UserMessage>(&m)) {
      if (u->text) return;
      for (auto& b : u->content) {
        if (auto* tr = std::get_if<sdk::ToolResultBlock>(&b)) {
          out.raise(ev::ToolResult{std::move(tr->content), tr->is_error, idle});
        }
      }
    } else if (auto* s = std::get_if<sdk::SystemMessage>(&m)) {
      if (task_subtype(s->subtype)) {
        const std::string id = text_field(s->data, "task_id");
        if (s->subtype == "task_started") {
          if (!id.empty()) live_tasks.insert(id);
        } else if (task_board::ended(s->subtype, s->data)) {
          live_tasks.erase(id);
        }
        out.raise(ev::Task{std::move(s->subtype), std::move(s->data)});
        return;
      }
      if (s->subtype == "status" || s->subtype == "init") {
        const std::string mode = text_field(s->data, "permissionMode");
        std::optional<std::string> moved;
        {
          std::lock_guard lock(mutex);
          moved = modes.reported(mode);
        }
        if (moved) out.raise(ev::PermissionMode{*moved});
      }
      // The window takes the model of each `init` too: the next assistant message tells
      // its model again.
      if (s->subtype == "init") told_model.clear();
      out.raise(ev::System{std::move(s->subtype), std::move(s->data)});
    } else if (auto* rl = std::get_if<sdk::RateLimitEvent>(&m)) {
      out.raise(ev::RateLimit{std::move(rl->rate_limit_info)});
    } else if (auto* r = std::get_if<sdk::ResultMessage>(&m)) {
      out.raise(ev::Result{std::move(r->total_cost_usd), std::move(r->num_turns), r->is_error,
                           std::move(r->terminal_reason), std::move(r->api_error_status), json(std::move(r->errors)),
                           !idle, std::move(r->result)});
    }
  }

  // -- Claude Code's questions ------------------------------------------------------------
  asio::awaitable<sdk::PermissionResult> permission_callback(std::string tool, json input, json ctx) {
    json answer;
    bool failed = false;
    try {
      answer = co_await permission_handler(tool, input, std::move(ctx));
    } catch (...) {
      failed = true;  // a withdrawn request is answered with nothing, whatever this says
    }
    sdk::PermissionResult r;
    if (!failed && answer.is_boolean() && answer.get<bool>()) {
      r.allow = true;
      r.updated_input = std::move(input);
    } else if (!failed && answer.is_string()) {
      r.message = answer.get<std::string>();
    } else {
      r.message = DENIED_BY_USER;
    }
    co_return r;
  }

  asio::awaitable<json> pre_tool_hook(json input) {
    ToolGuard guard;
    {
      std::lock_guard lock(mutex);
      guard = tool_guard;
    }
    if (guard) {
      std::optional<std::string> name;
      if (input.is_object() && input.value("tool_name", json()).is_string())
        name = input["tool_name"].get<std::string>();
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

  // -- requests of our own ----------------------------------------------------------------
  struct ControlOutcome {
    bool ok = false;
    json value = json::object();
    std::string error;
  };

  asio::awaitable<ControlOutcome> control(json request, std::optional<std::chrono::milliseconds> bound = std::nullopt) {
    const auto timeout = bound.value_or(settings.timeouts.control);
    ControlOutcome out;
    if (!client) {
      out.error = NOT_RUNNING;
      co_return out;
    }
    const std::string subtype = text_field(request, "subtype");
    sdk::ControlAnswer a = co_await client->control(std::move(request), timeout);
    switch (a.failure) {
      case sdk::ControlFailure::none:
        out.ok = true;
        out.value = a.value.is_object() ? a.value : json::object();
        break;
      case sdk::ControlFailure::not_connected: out.error = NOT_RUNNING; break;
      case sdk::ControlFailure::timeout:
        log("control_timeout", {{"subtype", subtype}});
        out.error = NO_ANSWER;
        break;
      default:
        log("control_refused", {{"subtype", subtype}, {"error", a.error}});
        out.error = a.error.empty() ? "ControlRequestFailed" : a.error;
    }
    co_return out;
  }

  asio::awaitable<void> close_session() {
    if (client) {
      if (!live_tasks.empty()) {
        log("stop_live_tasks", {{"count", live_tasks.size()}});
        auto remaining = std::make_shared<std::size_t>(live_tasks.size());
        auto all_done = std::make_shared<asio::steady_timer>(io, settings.timeouts.task_stop);
        Impl* self = this;  // the loop thread keeps the engine alive while its handlers run
        for (const auto& id : live_tasks) {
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
};

// ---------------------------------------------------------------------------------------

Engine::Engine(EventCallback on_event, PermissionHandler permission_handler, EngineSettings settings)
    : impl_(std::make_shared<Impl>(std::move(on_event), std::move(permission_handler), std::move(settings))) {}

Engine::~Engine() { shutdown(); }

void Engine::start() {
  if (impl_->loop_exists || impl_->record) return;
  // File checkpointing, which file rewinds need, is switched on for Claude Code through its
  // environment; every session of the process wants it, so it is set once, here.
  static std::once_flag checkpointing;
  std::call_once(checkpointing, [] {
    if (platform::env_var("CLAUDE_CODE_ENABLE_SDK_FILE_CHECKPOINTING") != "true") {
      platform::set_env_var("CLAUDE_CODE_ENABLE_SDK_FILE_CHECKPOINTING", std::string("true"));
    }
  });
  auto rec = std::make_unique<ThreadRecord>();
  rec->done_signal = std::make_shared<std::promise<void>>();
  rec->done = rec->done_signal->get_future().share();
  std::promise<void> loop_made;
  auto loop_future = loop_made.get_future();
  auto impl = impl_;
  auto done_signal = rec->done_signal;
  platform::workers::start("claude-engine", [impl, done_signal, &loop_made]() mutable {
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
    done_signal->set_value();
  });
  loop_future.wait();
  std::lock_guard lock(closing_lock);
  impl_->record = rec.get();
  closing().push_back(std::move(rec));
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
  std::lock_guard lock(closing_lock);
  auto& list = closing();
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& r) { return r->told && r->finished(); }),
             list.end());
  if (impl.record) impl.record->told = true;
}

void wait_for_shutdowns(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::unique_ptr<ThreadRecord>> told;
  {
    std::lock_guard lock(closing_lock);
    auto& list = closing();
    for (auto& r : list) {
      if (r->told) told.push_back(std::move(r));
    }
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  }
  for (auto& r : told) {
    r->done.wait_until(deadline);
    // Joined when it has finished; otherwise let go (ThreadRecord's destructor).
  }
}

bool Engine::send(const std::string& text) {
  auto& impl = *impl_;
  if (!impl.loop_exists || !impl.has_client) return false;
  Impl* self = impl_.get();
  impl.submit([self, text]() -> asio::awaitable<void> {
    Output out;
    const bool opened = self->turns.prompt_sent(text, out);
    self->flush(out);
    std::string error = self->client ? self->client->send_user_message(text) : std::string(NOT_RUNNING);
    if (!error.empty()) {
      self->turns.prompt_failed(opened, error, out);
      self->flush(out);
    }
    co_return;
  });
  return true;
}

bool Engine::is_busy() const { return impl_->busy; }

void Engine::interrupt() {
  auto& impl = *impl_;
  if (!impl.loop_exists || !impl.has_client || !impl.busy) return;
  Impl* self = impl_.get();
  impl.submit([self]() -> asio::awaitable<void> {
    json request = {{"subtype", "interrupt"}};
    co_await self->control(std::move(request), sdk::DEFAULT_REQUEST_TIMEOUT);
  });
}

void Engine::set_permission_mode(const std::string& mode) {
  auto& impl = *impl_;
  if (!sdk::valid_permission_mode(mode)) {
    std::string now;
    {
      std::lock_guard lock(impl.mutex);
      now = impl.modes.wanted();
    }
    impl.raise(ev::PermissionModeRefused{mode, now, "That is not a permission mode."});
    return;
  }
  const bool live = impl.loop_exists && impl.has_client;
  {
    std::lock_guard lock(impl.mutex);
    impl.modes.request(mode, live);
  }
  if (!live) return;
  Impl* self = impl_.get();
  impl.submit([self, mode]() -> asio::awaitable<void> {
    json request = {{"subtype", "set_permission_mode"}, {"mode", mode}};
    auto r = co_await self->control(std::move(request), sdk::DEFAULT_REQUEST_TIMEOUT);
    ModeRefusal refusal;
    {
      std::lock_guard lock(self->mutex);
      if (r.ok) {
        self->modes.change_accepted(mode);
        co_return;
      }
      refusal = self->modes.change_refused(mode, r.error);
    }
    self->log("mode_refused", {{"mode", mode}, {"error", r.error}});
    self->raise(ev::PermissionModeRefused{mode, refusal.now, r.error});
  });
}

void Engine::set_model(const std::optional<std::string>& model) {
  auto& impl = *impl_;
  {
    std::lock_guard lock(impl.mutex);
    impl.wanted_model = model;
  }
  if (!impl.loop_exists || !impl.has_client) return;
  Impl* self = impl_.get();
  impl.submit([self, model]() -> asio::awaitable<void> {
    std::string error;
    if (model && !sdk::valid_model(*model)) {
      error = "That is not a model name.";
    } else {
      json request = {{"subtype", "set_model"}, {"model", opt_json(model)}};
      auto r = co_await self->control(std::move(request), sdk::DEFAULT_REQUEST_TIMEOUT);
      if (!r.ok) error = r.error;
    }
    if (error.empty()) {
      self->told_model.clear();  // the next assistant message names the model in use
      co_return;
    }
    self->log("model_refused", {{"model", opt_json(model)}, {"error", error}});
    self->raise(ev::Error{"Could not change the model: " + error});
  });
}

void Engine::set_effort(const std::optional<std::string>& level) {
  auto& impl = *impl_;
  {
    std::lock_guard lock(impl.mutex);
    impl.wanted_effort = level;
  }
  if (!impl.loop_exists || !impl.has_client) return;
  Impl* self = impl_.get();
  impl.submit([self, level]() -> asio::awaitable<void> {
    std::string error;
    if (level && !sdk::valid_effort(*level)) {
      error = "That is not an effort level.";
    } else {
      json request = {{"subtype", "apply_flag_settings"}, {"settings", {{"effortLevel", opt_json(level)}}}};
      auto r = co_await self->control(std::move(request));
      if (!r.ok) error = r.error;
    }
    if (!error.empty()) self->raise(ev::Error{"Could not change the effort level: " + error});
  });
}

namespace {

using Outcome = Engine::Impl::ControlOutcome;
std::optional<std::string> error_of(const Outcome& r) {
  return r.ok ? std::nullopt : std::optional<std::string>(r.error);
}

// A request of the window's to Claude Code, in one shape: without a session, the event
// `not_running` at once on the caller's thread; otherwise the request goes out on the loop
// and `answer` makes the event of its outcome.
void ask_claude(const std::shared_ptr<Engine::Impl>& impl, Event not_running, json request,
                std::optional<std::chrono::milliseconds> bound,
                std::function<Event(Engine::Impl&, const Outcome&)> answer) {
  if (!impl->loop_exists || !impl->has_client) {
    impl->raise(std::move(not_running));
    return;
  }
  impl->submit(
      [self = impl.get(), request = std::move(request), bound, answer = std::move(answer)]() -> asio::awaitable<void> {
        const Outcome r = co_await self->control(request, bound);
        self->raise(answer(*self, r));
      });
}

}  // namespace

void Engine::set_remote_control(bool enabled, const std::optional<std::string>& name) {
  json request = {{"subtype", "remote_control"}, {"enabled", enabled}};
  if (enabled && name && !name->empty()) request["name"] = *name;
  ask_claude(impl_, ev::RemoteControl{false, std::nullopt, NOT_RUNNING}, std::move(request),
             std::chrono::seconds(REMOTE_CONTROL_TIMEOUT_S), [enabled](Impl& self, const Outcome& r) -> Event {
               if (!r.ok) return ev::RemoteControl{false, std::nullopt, r.error};
               const json url = r.value.value("session_url", json());
               // The session link lets anyone holding it into the conversation: the log says
               // only whether one came.
               self.log("remote_control", {{"enabled", enabled}, {"link", url.is_string()}});
               return ev::RemoteControl{
                   enabled, url.is_string() ? std::optional<std::string>(url.get<std::string>()) : std::nullopt,
                   std::nullopt};
             });
}

void Engine::request_context_usage(const json& token) {
  ask_claude(impl_, ev::ContextUsage{token, std::nullopt}, {{"subtype", "get_context_usage"}},
             sdk::DEFAULT_REQUEST_TIMEOUT, [token](Impl& self, const Outcome& r) -> Event {
               std::optional<double> percent;
               if (r.ok) {
                 const json given = r.value.value("percentage", json());
                 if (given.is_number()) percent = given.get<double>();
               } else {
                 self.log("context_usage_error", {{"error", r.error}});
               }
               return ev::ContextUsage{token, percent};
             });
}

void Engine::suggest_files(const std::string& query) {
  std::string forward = query;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  ask_claude(impl_, ev::FileSuggestions{query, {}, NOT_RUNNING}, {{"subtype", "file_suggestions"}, {"query", forward}},
             std::nullopt, [query](Impl&, const Outcome& r) -> Event {
               if (!r.ok) return ev::FileSuggestions{query, {}, r.error};
               std::vector<std::string> paths;
               const json list = r.value.value("suggestions", json::array());
               if (list.is_array()) {
                 for (const auto& item : list) {
                   const std::string p = text_field(item, "path");
                   if (!p.empty()) paths.push_back(p);
                 }
               }
               return ev::FileSuggestions{query, std::move(paths), std::nullopt};
             });
}

namespace {

// The task requests: answered by the whole answer, or by its success alone.
void task_request(const std::shared_ptr<Engine::Impl>& impl, const std::string& action,
                  const std::optional<std::string>& task_id, json request, bool answer_whole) {
  ask_claude(impl, ev::TaskAction{action, task_id, nullptr, NOT_RUNNING}, std::move(request), std::nullopt,
             [action, task_id, answer_whole](Engine::Impl&, const Outcome& r) -> Event {
               return ev::TaskAction{action, task_id, r.ok && answer_whole ? r.value : json(), error_of(r)};
             });
}

}  // namespace

void Engine::stop_task(const std::string& task_id) {
  task_request(impl_, "stop", task_id, {{"subtype", "stop_task"}, {"task_id", task_id}}, false);
}

void Engine::task_output(const std::string& task_id) {
  task_request(impl_, "output", task_id, {{"subtype", "get_task_output"}, {"task_id", task_id}}, true);
}

void Engine::background_foreground_tasks() {
  task_request(impl_, "background", std::nullopt, {{"subtype", "background_tasks"}}, true);
}

void Engine::rewind_files(const std::string& prompt_uuid, bool dry_run) {
  json request = {{"subtype", "rewind_files"}, {"user_message_id", prompt_uuid}};
  if (dry_run) request["dry_run"] = true;
  ask_claude(impl_, ev::Rewind{prompt_uuid, dry_run, nullptr, NOT_RUNNING}, std::move(request), std::nullopt,
             [prompt_uuid, dry_run](Impl&, const Outcome& r) -> Event {
               return ev::Rewind{prompt_uuid, dry_run, r.ok ? r.value : json(), error_of(r)};
             });
}

asio::awaitable<std::optional<json>> Engine::mcp_status() {
  Impl* self = impl_.get();
  if (!self->client) co_return std::nullopt;
  json request = {{"subtype", "mcp_status"}};
  auto r = co_await self->control(std::move(request), std::chrono::seconds(MCP_STATUS_TIMEOUT_S));
  if (!r.ok) {
    self->log("mcp_status_error", {{"error", r.error}});
    co_return std::nullopt;
  }
  co_return r.value;
}

std::vector<std::string> Engine::recent_stderr(std::size_t limit) const { return impl_->recent(limit); }

void Engine::set_tool_guard(ToolGuard guard) {
  std::lock_guard lock(impl_->mutex);
  impl_->tool_guard = std::move(guard);
}

std::string Engine::cli_path() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->cli_path;
}

}  // namespace vellora::engine
