// Reading the fields of JSON records that come from outside (Claude Code, stored files)
// without throwing: a missing field, a field of another type and a record that is no
// record all read as nothing.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellora {

// The field when `record` is an object holding it, else null.
inline nlohmann::json field_or_null(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(key);
  return it != record.end() ? *it : nlohmann::json();
}

// The deepest nesting of arrays and objects read from a file or a download.
inline constexpr int FILE_JSON_DEPTH = 256;

// `bytes` parsed as JSON, or a discarded value when they are not JSON or nest arrays and
// objects more than `max_depth` deep. Nothing past that depth is ever built, so a hostile
// file cannot drive a recursive consumer of the value (a copy, a dump) off its stack.
template <class Json = nlohmann::json>
Json parse_json_within(std::string_view bytes, int max_depth = FILE_JSON_DEPTH) {
  bool too_deep = false;
  const typename Json::parser_callback_t within = [&](int depth, typename Json::parse_event_t event, Json&) {
    // The depth a container starts at counts the containers around it.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= max_depth)
      too_deep = true;
    return !too_deep;
  };
  Json parsed = Json::parse(bytes.begin(), bytes.end(), within, /*allow_exceptions=*/false);
  return too_deep ? Json(Json::value_t::discarded) : parsed;
}

// A text field, or "" when it is missing or not text.
inline std::string text_field(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A true-or-false field, or `fallback` when it is missing or not a boolean.
inline bool flag_field(const nlohmann::json& record, const char* key, bool fallback = false) {
  if (!record.is_object()) return fallback;
  const auto it = record.find(key);
  return it != record.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// A value as text: a string as it is, null as "", anything else as its JSON.
inline std::string as_text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vellora
