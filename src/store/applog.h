// Named logs: plain text files of one time-stamped line per event in the logs folder, kept
// for looking into a problem afterwards. Writing never fails the caller.
#pragma once

#include <cstdint>
#include <string>

namespace vellora {

// A log over this many bytes is moved to `{name}.1.log` before the next line is written.
inline constexpr std::uint64_t LOG_MAX_BYTES = 1'000'000;

// Appends "{local time} {text}" and a line break to `{name}.log` in the logs folder, rolling
// the file over first when it has passed LOG_MAX_BYTES. Never throws; a line that cannot be
// written is lost.
void log_line(const std::string& name, const std::string& text);

// The same, to the default log "selfdrive".
void log_line(const std::string& text);

// "07 Mar 2026 14:05:09" for a moment, in local time with English month names.
std::string log_time_stamp(std::int64_t unix_seconds);

}  // namespace vellora
