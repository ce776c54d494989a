// Turn-end explanations.
#include "conversation/turn_end.h"

#include <algorithm>
#include <utility>

namespace vellora::turn_end {

namespace {

constexpr std::string_view TOO_LONG =
    "The conversation is too long for Claude to continue. Type /compact to shrink it, or start a new conversation.";
constexpr std::string_view HOOK = "A hook stopped Claude from continuing.";

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> SENTENCES = {{
    {"prompt_too_long", TOO_LONG},
    {"blocking_limit", TOO_LONG},
    {"rapid_refill_breaker", TOO_LONG},
    {"image_error", "Claude could not read an image in this turn, so it stopped."},
    {"model_error", "The model returned an error, so the turn stopped."},
    {"malformed_tool_use_exhausted", "Claude kept asking for tools in a form that could not be run, so it gave up."},
    {"budget_exhausted", "The turn ran out of its budget."},
    {"hook_stopped", HOOK},
    {"stop_hook_prevented", HOOK},
    {"max_turns", "Claude reached the most steps allowed in one turn."},
    {"turn_setup_failed", "The turn could not be started."},
}};

constexpr std::array<std::string_view, 3> QUIET = {"completed", "tool_deferred", "background_requested"};

std::string_view service_sentence(std::optional<int> status) {
  if (status == 429) return "Claude's service is limiting requests right now.";
  if (status == 529) return "Claude's service is overloaded right now.";
  if (status && *status >= 500) return "Claude's service had a server error.";
  return "Claude's service returned an error.";
}

}  // namespace

bool stopped(const std::optional<std::string>& reason) {
  return reason && std::find(STOPPED.begin(), STOPPED.end(), *reason) != STOPPED.end();
}

std::optional<std::string> explain(const std::optional<std::string>& reason, bool is_error,
                                   std::optional<int> api_status) {
  if (reason) {
    for (const auto& [name, sentence] : SENTENCES)
      if (*reason == name) return std::string(sentence);
    if (*reason == "api_error")
      return std::string(service_sentence(api_status)) + " The turn stopped. Try sending your message again.";
    if (stopped(reason) || std::find(QUIET.begin(), QUIET.end(), *reason) != QUIET.end()) return std::nullopt;
  }
  if (is_error) return "The turn ended with an error.";
  return std::nullopt;
}

}  // namespace vellora::turn_end
