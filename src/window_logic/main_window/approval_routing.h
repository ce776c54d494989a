// Who answers Claude's tool requests in a window: the program's own tools pass at once;
// everything else is asked in a modal dialog on the GUI thread, whose answer goes back to
// the engine's loop. A request Claude Code withdraws while it is asked closes its dialog.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "engine/controls.h"

namespace vellora {

class VoiceApprovals;

// Claude Code's status of its tool servers, awaited on the engine's loop.
using McpStatus = std::function<asio::awaitable<std::optional<nlohmann::json>>()>;

// Where a request is put aloud instead of in a dialog: the Assistant's spoken approvals
// (while its voice has a speaker and the turn was spoken or the window is hidden), the
// folders its edits may pass in, and Claude Code's MCP status (when none is given here,
// the one the request came with). `keep` is held until the request is answered, for what
// the approvals need to outlive it.
struct SpokenRoute {
  VoiceApprovals* approvals = nullptr;
  std::vector<std::string> edit_folders;
  McpStatus mcp_status;
  std::shared_ptr<void> keep;
};

// One request being asked: its dialog is handled on the GUI thread only; `withdrawn` is
// set on the engine's loop the moment Claude Code withdraws it.
struct ApprovalRequest {
  std::string tool_name;
  nlohmann::json tool_input;
  std::atomic<bool> withdrawn{false};
  // Set by the asker while its dialog is open: ends the dialog as if cancelled.
  std::function<void()> close_dialog;
};

class ApprovalRouter {
 public:
  // Runs a function on the GUI thread, later; drops it when the window has gone.
  using Poster = std::function<void(std::function<void()>)>;
  // Shows the request modally on the GUI thread; true when the user approved. It sets and
  // clears `close_dialog` around its modal loop.
  using Asker = std::function<bool(ApprovalRequest&)>;

  ApprovalRouter(Poster post_to_gui, Asker ask_in_dialog, std::function<void(const std::string&)> say,
                 std::function<bool()> remote_control_on);
  ~ApprovalRouter();
  ApprovalRouter(const ApprovalRouter&) = delete;
  ApprovalRouter& operator=(const ApprovalRouter&) = delete;

  // The exact tool names of the program's own tool servers, which pass without asking.
  // Any thread.
  void set_own_tools(std::set<std::string> names);

  // Asked on the engine's loop for each request that is not the program's own: a route
  // with approvals puts it aloud there, none (or no approvals) asks in the dialog. The
  // approvals must outlive the requests they are given. Set once, before the first request.
  void set_spoken(std::function<SpokenRoute()> spoken);

  // The permission handler: awaited on the engine's loop. Answers allowed, or refused with
  // the engine's words for the user's refusal. Cancelling the await (Claude Code withdrew the request) closes its dialog and
  // lets the cancellation go on.
  // `mcp_status` asks the status of the engine the request came from.
  asio::awaitable<engine::PermissionAnswer> handle(std::string tool_name, nlohmann::json tool_input, nlohmann::json ctx,
                                                   McpStatus mcp_status = {});

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// The sentences said when a request is withdrawn while its dialog is open.
inline constexpr const char* ANSWERED_REMOTELY = "Answered from Remote Control.";
inline constexpr const char* REQUEST_WITHDRAWN = "Approval request withdrawn.";

}  // namespace vellora
