#include "text/line_reader.h"

#include <cstring>

#include "text/json_ondemand.h"

namespace vellora::sdk {

namespace {

bool is_blank(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

}  // namespace

bool parse_record(std::string_view line, nlohmann::json& out, std::string& error, int max_depth) {
  namespace od = simdjson::ondemand;
  if (!ondemand::opens_object(line)) {
    error = "not a JSON object";
    return false;
  }
  thread_local ondemand::PaddedLine padded;
  thread_local od::parser parser;
  const std::string_view view = padded.assign(line);
  simdjson::error_code failure = simdjson::SUCCESS;
  {
    od::document doc;
    od::object object;
    failure = parser.iterate(view.data(), view.size(), padded.capacity()).get(doc);
    if (!failure) failure = doc.get_object().get(object);
    if (!failure) failure = ondemand::copy_object(object, out, max_depth);
    if (!failure && !ondemand::at_end(doc)) failure = simdjson::TRAILING_CONTENT;
  }
  ondemand::release_large_buffers(parser, padded);
  if (failure) {
    out = nullptr;
    error = ondemand::record_error(failure);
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
