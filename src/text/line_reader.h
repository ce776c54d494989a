// Splits Claude Code's output stream into lines and parses each into a JSON record,
// safely: lines are reassembled across reads, capped in size, depth-limited, and a bad
// line is reported and skipped rather than ending the stream.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellora::sdk {

// The largest single line (one message) read from Claude Code: 10 MiB.
inline constexpr std::size_t MAX_LINE_BYTES = 10 * 1024 * 1024;
// The deepest nesting of arrays and objects accepted in one record.
inline constexpr int MAX_JSON_DEPTH = 256;

// Parses one line as a JSON object. Answers false with a short reason in `error` when the
// line is not JSON, not an object, or nested deeper than `max_depth`.
bool parse_record(std::string_view line, nlohmann::json& out, std::string& error, int max_depth = MAX_JSON_DEPTH);

// Reassembles lines from arbitrary chunks of bytes. Each complete line (without its
// "\n" or "\r\n") goes to `on_line`; blank lines are dropped; a line longer than the cap
// is dropped whole and reported once to `on_overflow` with its length in bytes.
class LineReader {
 public:
  using LineFn = std::function<void(std::string_view line)>;
  using OverflowFn = std::function<void(std::size_t bytes)>;

  LineReader(LineFn on_line, OverflowFn on_overflow, std::size_t max_line = MAX_LINE_BYTES);

  // Feeds the next bytes of the stream.
  void feed(std::string_view bytes);
  // The stream ended: a last line without a line break is delivered.
  void finish();

 private:
  void emit(std::string_view line);

  LineFn on_line_;
  OverflowFn on_overflow_;
  std::size_t max_line_;
  std::string pending_;
  bool overflowing_ = false;
  std::size_t overflow_bytes_ = 0;
};

}  // namespace vellora::sdk
