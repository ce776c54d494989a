// The user's plan usage (the limits per five hours, per week and the rest) read from Claude
// Code's rate-limit events, and its wording: the status bar's short field, the full spoken
// summary, and the sentence announced when a limit comes near or is reached.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellora::plan_usage {

// One usage window of a rate-limit event.
struct Window {
  std::string key;                  // "five_hour", "seven_day", ...
  std::optional<double> used;       // the used fraction, 0 and up
  std::optional<double> resets_at;  // seconds since the epoch
  bool operator==(const Window&) const = default;
};

// What the sentences use of one rate-limit event.
struct Snapshot {
  std::string status;                     // "allowed", "allowed_warning", "rejected"
  std::optional<std::string> limit_type;  // the binding window's key
  std::vector<Window> windows;            // in listing order
  bool operator==(const Snapshot&) const = default;
};

// A snapshot from a `rate_limit` event's raw record, or nothing when it has no usable status.
std::optional<Snapshot> parse(const nlohmann::json& raw);

// The name of a usage window ("Five hour limit"; "Usage" for an empty key).
std::string window_name(std::string_view key);

// When a window resets, in words in local time ("tomorrow at 9 AM"); empty without a reset
// time. `now` is seconds since the epoch, the current time when not given.
std::string describe_reset(std::optional<double> epoch, std::optional<double> now = std::nullopt);

// The full spoken summary of every window.
std::string describe(const Snapshot& snap, std::optional<double> now = std::nullopt);

// The status bar's usage field; `snap` is nothing before the first event, `context_percent`
// nothing before the first context figure.
std::string brief(const std::optional<Snapshot>& snap, std::optional<double> context_percent);

// What to say unprompted for `snap` given the snapshot that was current before it (nothing
// for the first), or nothing.
std::optional<std::string> alert(const std::optional<Snapshot>& previous, const Snapshot& snap,
                                 std::optional<double> now = std::nullopt);

}  // namespace vellora::plan_usage
