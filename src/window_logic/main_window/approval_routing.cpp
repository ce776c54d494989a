#include "window_logic/main_window/approval_routing.h"

#include <mutex>
#include <optional>

#include <asio/error.hpp>
#include <asio/system_error.hpp>

#include "platform/workers.h"
#include "window_logic/background/voice_approvals.h"

namespace vellora {

struct ApprovalRouter::Shared {
  Poster post_to_gui;
  Asker ask;
  std::function<void(const std::string&)> say;
  std::function<bool()> remote_control_on;
  std::mutex mutex;
  std::set<std::string> own_tools;
  std::function<SpokenRoute()> spoken;

  bool is_own(const std::string& name) {
    std::lock_guard lock(mutex);
    return own_tools.count(name) != 0;
  }
};

ApprovalRouter::ApprovalRouter(Poster post_to_gui, Asker ask_in_dialog, std::function<void(const std::string&)> say,
                               std::function<bool()> remote_control_on)
    : shared_(std::make_shared<Shared>()) {
  shared_->post_to_gui = std::move(post_to_gui);
  shared_->ask = std::move(ask_in_dialog);
  shared_->say = std::move(say);
  shared_->remote_control_on = std::move(remote_control_on);
}

ApprovalRouter::~ApprovalRouter() = default;

void ApprovalRouter::set_own_tools(std::set<std::string> names) {
  std::lock_guard lock(shared_->mutex);
  shared_->own_tools = std::move(names);
}

void ApprovalRouter::set_spoken(std::function<SpokenRoute()> spoken) { shared_->spoken = std::move(spoken); }

asio::awaitable<engine::PermissionAnswer> ApprovalRouter::handle(std::string tool_name, nlohmann::json tool_input,
                                                                 nlohmann::json, McpStatus mcp_status) {
  // Only the exact names our own servers registered pass; a user's server whose name
  // merely starts the same way is asked about like any other.
  if (shared_->is_own(tool_name)) co_return engine::PermissionAnswer::allowed();

  // Nobody is looking at a dialog: the request is put aloud.
  if (shared_->spoken) {
    SpokenRoute route = shared_->spoken();
    if (route.approvals) {
      const std::shared_ptr<void> keep = std::move(route.keep);
      // Named before the await: a temporary made inside a co_await's operands is destroyed
      // twice by this compiler.
      McpStatus status = route.mcp_status ? std::move(route.mcp_status) : std::move(mcp_status);
      const Decision decision = co_await route.approvals->decide(std::move(tool_name), std::move(tool_input),
                                                                 std::move(route.edit_folders), std::move(status));
      if (const bool* allowed = std::get_if<bool>(&decision)) {
        co_return *allowed ? engine::PermissionAnswer::allowed() : engine::PermissionAnswer::refused();
      }
      co_return engine::PermissionAnswer::refused(std::get<std::string>(decision));
    }
  }

  // The answer comes back through the loop's mailbox: once the engine and its loop are
  // gone (a new conversation replaced them), an answer from the dialog is dropped.
  auto answer = co_await platform::workers::Delivery<bool>::make();
  auto request = std::make_shared<ApprovalRequest>();
  request->tool_name = tool_name;
  request->tool_input = tool_input;
  std::weak_ptr<Shared> weak = shared_;

  shared_->post_to_gui([weak, request, answer] {
    auto shared = weak.lock();
    if (!shared || request->withdrawn) return;
    const bool allowed = shared->ask(*request);
    request->close_dialog = nullptr;
    answer.deliver(allowed);
  });

  if (auto allowed = co_await answer.wait()) {
    co_return *allowed ? engine::PermissionAnswer::allowed() : engine::PermissionAnswer::refused();
  }

  // Cancelled before any answer: Claude Code withdrew the request, or the session ends.
  // Marked here at once, so a dialog not yet shown never opens.
  answer.abandon();
  request->withdrawn = true;
  shared_->post_to_gui([weak, request] {
    auto shared = weak.lock();
    if (!shared || !request->close_dialog) return;
    auto close = std::move(request->close_dialog);
    request->close_dialog = nullptr;
    close();
    shared->say(shared->remote_control_on && shared->remote_control_on() ? ANSWERED_REMOTELY : REQUEST_WITHDRAWN);
  });
  throw asio::system_error(asio::error::operation_aborted);
}

}  // namespace vellora
