// Why a turn ended, in the one sentence the user is told (or nothing when the ending needs
// no comment), from the terminal reason of Claude Code's result message.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vellora::turn_end {

// The reasons that mean the user stopped the turn; the window says "Stopped." for them.
inline constexpr std::array<std::string_view, 2> STOPPED = {"aborted_streaming", "aborted_tools"};

// Whether `reason` is one of STOPPED.
bool stopped(const std::optional<std::string>& reason);

// The sentence about how the turn ended, or nothing. `reason` is the result's terminal
// reason, `is_error` its error flag, `api_status` its API error status.
std::optional<std::string> explain(const std::optional<std::string>& reason, bool is_error = false,
                                   std::optional<int> api_status = std::nullopt);

}  // namespace vellora::turn_end
