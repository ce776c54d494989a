// The engine's control requests to Claude Code, each in a few lines: what it sends, how
// long it waits, and the event its answer gives. Without a session a request that has an
// answer event gets it at once, on the caller's thread.
#include <algorithm>

#include "agent_sdk/client.h"
#include "agent_sdk/options.h"
#include "engine/engine.h"
#include "engine/engine_impl.h"

namespace vellora::engine {

using nlohmann::json;
using Outcome = Engine::Impl::ControlOutcome;

asio::awaitable<Outcome> Engine::Impl::control(json request, std::optional<std::chrono::milliseconds> bound) {
  const auto timeout = bound.value_or(settings.timeouts.control);
  Outcome out;
  if (!client) {
    out.error = NOT_RUNNING;
    co_return out;
  }
  const std::string subtype = text_field(request, "subtype");
  sdk::ControlAnswer a = co_await client->control(std::move(request), timeout);
  switch (a.failure) {
    case sdk::ControlFailure::none:
      out.ok = true;
      out.value = a.value.is_object() ? std::move(a.value) : json::object();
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

void Engine::Impl::ask(json request, std::optional<std::chrono::milliseconds> bound,
                       std::function<void(Impl&, const Outcome&)> answer) {
  if (!live()) return;
  submit([self = this, request = std::move(request), bound, answer = std::move(answer)]() -> asio::awaitable<void> {
    const Outcome r = co_await self->control(request, bound);
    if (answer) answer(*self, r);
  });
}

namespace {

// A request whose answer is one event: `offline` at once without a session, otherwise the
// event `answer` makes of the outcome.
void ask_for_event(Engine::Impl& impl, Event offline, json request, std::optional<std::chrono::milliseconds> bound,
                   std::function<Event(Engine::Impl&, const Outcome&)> answer) {
  if (!impl.live()) return impl.raise(std::move(offline));
  impl.ask(std::move(request), bound,
           [answer = std::move(answer)](Engine::Impl& self, const Outcome& r) { self.raise(answer(self, r)); });
}

json opt_json(const std::optional<std::string>& v) { return v ? json(*v) : json(); }

}  // namespace

bool Engine::send(const std::string& text) {
  if (!impl_->live()) return false;
  impl_->submit([self = impl_.get(), text]() -> asio::awaitable<void> {
    const bool opened = self->turns.prompt_sent(text, self->out);
    self->flush();
    std::string error = self->client ? self->client->send_user_message(text) : std::string(NOT_RUNNING);
    if (!error.empty()) {
      self->turns.prompt_failed(opened, error, self->out);
      self->flush();
    }
    co_return;
  });
  return true;
}

bool Engine::is_busy() const { return impl_->busy; }

void Engine::interrupt() {
  if (impl_->busy) impl_->ask({{"subtype", "interrupt"}}, sdk::DEFAULT_REQUEST_TIMEOUT, nullptr);
}

void Engine::set_permission_mode(const std::string& mode) {
  auto& impl = *impl_;
  if (!sdk::valid_permission_mode(mode)) {
    const std::string now = impl.locked([&] { return impl.modes.wanted(); });
    return impl.raise(ev::PermissionModeRefused{mode, now, "That is not a permission mode."});
  }
  const bool live = impl.live();
  impl.locked([&] { impl.modes.request(mode, live); });
  impl.ask({{"subtype", "set_permission_mode"}, {"mode", mode}}, sdk::DEFAULT_REQUEST_TIMEOUT,
           [mode](Impl& self, const Outcome& r) {
             if (r.ok) return self.locked([&] { self.modes.change_accepted(mode); });
             const ModeRefusal refusal = self.locked([&] { return self.modes.change_refused(mode, r.error); });
             self.log("mode_refused", {{"mode", mode}, {"error", r.error}});
             self.raise(ev::PermissionModeRefused{mode, refusal.now, r.error});
           });
}

namespace {

using Refusal = std::function<void(Engine::Impl&, const std::string& error)>;

// A change of the live session's model or effort: a value that fails its check is refused
// on the loop with `invalid`; any other is sent, and `refused` tells a failure.
void change_setting(Engine::Impl& impl, bool valid, const char* invalid, json request,
                    std::optional<std::chrono::milliseconds> bound, Refusal refused,
                    std::function<void(Engine::Impl&)> accepted = nullptr) {
  if (!valid) {
    if (!impl.live()) return;
    return impl.submit([self = &impl, refused, invalid]() -> asio::awaitable<void> {
      refused(*self, invalid);
      co_return;
    });
  }
  impl.ask(std::move(request), bound, [refused, accepted](Engine::Impl& self, const Outcome& r) {
    if (!r.ok) return refused(self, r.error);
    if (accepted) accepted(self);
  });
}

}  // namespace

void Engine::set_model(const std::optional<std::string>& model) {
  impl_->locked([&] { impl_->wanted_model = model; });
  change_setting(
      *impl_, !model || sdk::valid_model(*model), "That is not a model name.",
      {{"subtype", "set_model"}, {"model", opt_json(model)}}, sdk::DEFAULT_REQUEST_TIMEOUT,
      [model](Impl& self, const std::string& error) {
        self.log("model_refused", {{"model", opt_json(model)}, {"error", error}});
        self.raise(ev::Error{"Could not change the model: " + error});
      },
      // The next assistant message names the model in use.
      [](Impl& self) { self.memory.told_model.clear(); });
}

void Engine::set_effort(const std::optional<std::string>& level) {
  impl_->locked([&] { impl_->wanted_effort = level; });
  change_setting(*impl_, !level || sdk::valid_effort(*level), "That is not an effort level.",
                 {{"subtype", "apply_flag_settings"}, {"settings", {{"effortLevel", opt_json(level)}}}}, std::nullopt,
                 [](Impl& self, const std::string& error) {
                   self.raise(ev::Error{"Could not change the effort level: " + error});
                 });
}

void Engine::set_remote_control(bool enabled, const std::optional<std::string>& name) {
  json request = {{"subtype", "remote_control"}, {"enabled", enabled}};
  if (enabled && name && !name->empty()) request["name"] = *name;
  ask_for_event(*impl_, ev::RemoteControl{false, std::nullopt, NOT_RUNNING}, std::move(request),
                std::chrono::seconds(REMOTE_CONTROL_TIMEOUT_S), [enabled](Impl& self, const Outcome& r) -> Event {
                  if (!r.ok) return ev::RemoteControl{false, std::nullopt, r.error};
                  const json url = r.value.value("session_url", json());
                  // The session link lets anyone holding it into the conversation: the log
                  // says only whether one came.
                  self.log("remote_control", {{"enabled", enabled}, {"link", url.is_string()}});
                  return ev::RemoteControl{
                      enabled, url.is_string() ? std::optional<std::string>(url.get<std::string>()) : std::nullopt,
                      std::nullopt};
                });
}

void Engine::request_context_usage(const json& token) {
  ask_for_event(*impl_, ev::ContextUsage{token, std::nullopt}, {{"subtype", "get_context_usage"}},
                sdk::DEFAULT_REQUEST_TIMEOUT, [token](Impl& self, const Outcome& r) -> Event {
                  const json given = r.value.value("percentage", json());
                  if (!r.ok) self.log("context_usage_error", {{"error", r.error}});
                  return ev::ContextUsage{
                      token, r.ok && given.is_number() ? std::optional<double>(given.get<double>()) : std::nullopt};
                });
}

void Engine::suggest_files(const std::string& query) {
  std::string forward = query;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  ask_for_event(*impl_, ev::FileSuggestions{query, {}, NOT_RUNNING},
                {{"subtype", "file_suggestions"}, {"query", forward}}, std::nullopt,
                [query](Impl&, const Outcome& r) -> Event {
                  std::vector<std::string> paths;
                  const json list = r.value.value("suggestions", json::array());
                  for (const auto& item : list.is_array() ? list : json::array()) {
                    const std::string p = text_field(item, "path");
                    if (!p.empty()) paths.push_back(p);
                  }
                  return ev::FileSuggestions{query, std::move(paths), r.failure()};
                });
}

namespace {

// The task requests: answered by the whole answer, or by its success alone.
void task_request(Engine::Impl& impl, const std::string& action, const std::optional<std::string>& task_id,
                  json request, bool answer_whole) {
  ask_for_event(impl, ev::TaskAction{action, task_id, nullptr, NOT_RUNNING}, std::move(request), std::nullopt,
                [action, task_id, answer_whole](Engine::Impl&, const Outcome& r) -> Event {
                  return ev::TaskAction{action, task_id, r.ok && answer_whole ? r.value : json(), r.failure()};
                });
}

}  // namespace

void Engine::stop_task(const std::string& task_id) {
  task_request(*impl_, "stop", task_id, {{"subtype", "stop_task"}, {"task_id", task_id}}, false);
}

void Engine::task_output(const std::string& task_id) {
  task_request(*impl_, "output", task_id, {{"subtype", "get_task_output"}, {"task_id", task_id}}, true);
}

void Engine::background_foreground_tasks() {
  task_request(*impl_, "background", std::nullopt, {{"subtype", "background_tasks"}}, true);
}

void Engine::rewind_files(const std::string& prompt_uuid, bool dry_run) {
  json request = {{"subtype", "rewind_files"}, {"user_message_id", prompt_uuid}};
  if (dry_run) request["dry_run"] = true;
  ask_for_event(*impl_, ev::Rewind{prompt_uuid, dry_run, nullptr, NOT_RUNNING}, std::move(request), std::nullopt,
                [prompt_uuid, dry_run](Impl&, const Outcome& r) -> Event {
                  return ev::Rewind{prompt_uuid, dry_run, r.ok ? r.value : json(), r.failure()};
                });
}

namespace {

asio::awaitable<std::optional<json>> ask_mcp_status(std::shared_ptr<Engine::Impl> self) {
  if (!self->client) co_return std::nullopt;
  json request = {{"subtype", "mcp_status"}};
  auto r = co_await self->control(std::move(request), std::chrono::seconds(MCP_STATUS_TIMEOUT_S));
  if (!r.ok) self->log("mcp_status_error", {{"error", r.error}});
  co_return r.ok ? std::optional<json>(std::move(r.value)) : std::nullopt;
}

}  // namespace

// The session is taken when the awaitable is made, so awaiting it needs nothing of this
// object any more.
asio::awaitable<std::optional<json>> Engine::mcp_status() { return ask_mcp_status(impl_); }

}  // namespace vellora::engine
