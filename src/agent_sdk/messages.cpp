#include "agent_sdk/messages.h"

#include <algorithm>

namespace vellora::sdk {

using nlohmann::json;

namespace {

std::optional<std::string> opt_str(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it != obj.end() && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

Block parse_block(const json& b) {
  if (!b.is_object()) return OtherBlock{"unknown"};
  const std::string kind = text_field(b, "type");
  if (kind == "text") return TextBlock{text_field(b, "text")};
  if (kind == "thinking") return ThinkingBlock{text_field(b, "thinking")};
  if (kind == "tool_use") {
    return ToolUseBlock{text_field(b, "id"), text_field(b, "name"), field_or_null(b, "input")};
  }
  if (kind == "tool_result") {
    auto err = b.find("is_error");
    return ToolResultBlock{text_field(b, "tool_use_id"), field_or_null(b, "content"),
                           err != b.end() && err->is_boolean() && err->get<bool>()};
  }
  return OtherBlock{kind.empty() ? "unknown" : kind};
}

std::vector<Block> parse_blocks(const json& list) {
  std::vector<Block> out;
  if (!list.is_array()) return out;
  out.reserve(list.size());
  for (const auto& b : list) out.push_back(parse_block(b));
  return out;
}

}  // namespace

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
  const std::string type = text_field(raw, "type");
  if (type == "assistant") {
    auto msg = raw.find("message");
    if (msg == raw.end() || !msg->is_object()) return std::nullopt;
    AssistantMessage m;
    m.model = text_field(*msg, "model");
    m.content = parse_blocks(field_or_null(*msg, "content"));
    m.parent_tool_use_id = opt_str(raw, "parent_tool_use_id");
    m.message_id = text_field(*msg, "id");
    m.uuid = text_field(raw, "uuid");
    m.stop_reason = text_field(*msg, "stop_reason");
    m.session_id = text_field(raw, "session_id");
    return m;
  }
  if (type == "user") {
    auto msg = raw.find("message");
    if (msg == raw.end() || !msg->is_object()) return std::nullopt;
    UserMessage m;
    m.uuid = text_field(raw, "uuid");
    auto content = msg->find("content");
    if (content != msg->end() && content->is_string()) {
      m.text = content->get<std::string>();
    } else if (content != msg->end()) {
      m.content = parse_blocks(*content);
    }
    m.parent_tool_use_id = opt_str(raw, "parent_tool_use_id");
    return m;
  }
  if (type == "system") {
    SystemMessage m;
    m.subtype = text_field(raw, "subtype");
    m.data = raw;
    return m;
  }
  if (type == "result") {
    ResultMessage m;
    m.total_cost_usd = field_or_null(raw, "total_cost_usd");
    m.num_turns = field_or_null(raw, "num_turns");
    m.terminal_reason = field_or_null(raw, "terminal_reason");
    m.api_error_status = field_or_null(raw, "api_error_status");
    auto err = raw.find("is_error");
    m.is_error = err != raw.end() && err->is_boolean() && err->get<bool>();
    auto errors = raw.find("errors");
    if (errors != raw.end() && errors->is_array()) {
      for (const auto& e : *errors) {
        if (e.is_string()) m.errors.push_back(e.get<std::string>());
      }
    }
    return m;
  }
  if (type == "rate_limit_event") {
    auto info = raw.find("rate_limit_info");
    return RateLimitEvent{info != raw.end() ? *info : json::object()};
  }
  if (type == "stream_event") {
    auto ev = raw.find("event");
    if (ev == raw.end() || !ev->is_object()) return std::nullopt;
    return StreamEvent{opt_str(raw, "parent_tool_use_id"), *ev};
  }
  return std::nullopt;
}

}  // namespace vellora::sdk
