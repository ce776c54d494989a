#include "agent_sdk/messages.h"

#include "agent_sdk/records.h"

#include <algorithm>

namespace vellora::sdk {

using nlohmann::json;

json sorted_keys(const json& raw) {
  std::vector<std::string> keys;
  if (raw.is_object()) {
    for (auto it = raw.begin(); it != raw.end(); ++it) keys.push_back(it.key());
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::optional<Message> parse_message(const json& raw) {
  if (!raw.is_object()) return std::nullopt;
  thread_local RecordReader reader;
  Record record;
  std::string error;
  if (!reader.read(raw.dump(-1, ' ', false, json::error_handler_t::replace), record, error)) return std::nullopt;
  return std::move(record.message);
}

}  // namespace vellora::sdk
