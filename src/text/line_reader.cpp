#include "text/line_reader.h"

#include <cstring>

namespace vellora::sdk {

namespace {

// Checks the nesting depth without building anything, skipping over strings, so that a
// hostile record cannot drive a recursive consumer of the parsed value off its stack.
bool depth_within(std::string_view s, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '{':
      case '[':
        if (++depth > max_depth) return false;
        break;
      case '}':
      case ']': --depth; break;
      default: break;
    }
  }
  return true;
}

bool is_blank(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

}  // namespace

bool parse_record(std::string_view line, nlohmann::json& out, std::string& error, int max_depth) {
  std::size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  if (start == line.size() || line[start] != '{') {
    error = "not a JSON object";
    return false;
  }
  if (!depth_within(line, max_depth)) {
    error = "nested too deeply";
    return false;
  }
  out = nlohmann::json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  if (out.is_discarded() || !out.is_object()) {
    out = nullptr;
    error = "not valid JSON";
    return false;
  }
  return true;
}

LineReader::LineReader(LineFn on_line, OverflowFn on_overflow, std::size_t max_line)
    : on_line_(std::move(on_line)), on_overflow_(std::move(on_overflow)), max_line_(max_line) {}

void LineReader::emit(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (is_blank(line)) return;
  on_line_(line);
}

void LineReader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
    const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) : bytes.size();
    if (overflowing_) {
      overflow_bytes_ += take;
    } else if (pending_.size() + take > max_line_) {
      overflowing_ = true;
      overflow_bytes_ = pending_.size() + take;
      pending_.clear();
      pending_.shrink_to_fit();
    } else if (nl && pending_.empty()) {
      emit(bytes.substr(0, take));  // the common case: a whole line inside one read
    } else {
      pending_.append(bytes.data(), take);
      if (nl) {
        emit(pending_);
        pending_.clear();
      }
    }
    if (!nl) return;
    if (overflowing_) {
      if (on_overflow_) on_overflow_(overflow_bytes_);
      overflowing_ = false;
      overflow_bytes_ = 0;
    }
    bytes.remove_prefix(take + 1);
  }
}

void LineReader::finish() {
  if (overflowing_) {
    if (on_overflow_) on_overflow_(overflow_bytes_);
    overflowing_ = false;
  } else if (!pending_.empty()) {
    emit(pending_);
  }
  pending_.clear();
}

}  // namespace vellora::sdk
