#include "agent_sdk/message_body.h"

#include "text/json_ondemand.h"

namespace vellora::sdk {

namespace od = simdjson::ondemand;
using nlohmann::json;
using ondemand::is_kind;
using ondemand::read_flag;
using ondemand::read_text;
using simdjson::error_code;
using simdjson::SUCCESS;

namespace {

// One content block; `depth` levels are left for the block itself and what it holds.
error_code read_block(od::value v, Block& out, int depth, ToolInputs inputs) {
  bool object = false;
  VELLORA_TRY(is_kind(v, od::json_type::object, object));
  if (!object) {
    out = OtherBlock{"unknown"};
    return SUCCESS;
  }
  if (depth <= 0) return ondemand::TOO_DEEP;
  od::object o;
  VELLORA_TRY(v.get_object().get(o));
  std::string kind, text, thinking, id, name, tool_use_id;
  json input, content;
  bool is_error = false;
  VELLORA_TRY(ondemand::for_each_field(o, [&](std::string_view key, od::value value) -> error_code {
    if (key == "type") {
      VELLORA_TRY(read_text(value, kind));
    } else if (key == "text") {
      VELLORA_TRY(read_text(value, text));
    } else if (key == "thinking") {
      VELLORA_TRY(read_text(value, thinking));
    } else if (key == "id") {
      VELLORA_TRY(read_text(value, id));
    } else if (key == "name") {
      VELLORA_TRY(read_text(value, name));
    } else if (key == "tool_use_id") {
      VELLORA_TRY(read_text(value, tool_use_id));
    } else if (key == "input" && inputs == ToolInputs::kept) {
      VELLORA_TRY(ondemand::copy_value(value, input, depth - 1));
    } else if (key == "content") {
      VELLORA_TRY(ondemand::copy_value(value, content, depth - 1));
    } else if (key == "is_error") {
      VELLORA_TRY(read_flag(value, is_error));
    }
    return SUCCESS;
  }));
  if (kind == "text") {
    out = TextBlock{std::move(text)};
  } else if (kind == "thinking") {
    out = ThinkingBlock{std::move(thinking)};
  } else if (kind == "tool_use") {
    out = ToolUseBlock{std::move(id), std::move(name), std::move(input)};
  } else if (kind == "tool_result") {
    out = ToolResultBlock{std::move(tool_use_id), std::move(content), is_error};
  } else {
    out = OtherBlock{kind.empty() ? "unknown" : std::move(kind)};
  }
  return SUCCESS;
}

}  // namespace

error_code read_message_body(od::value v, MessageBody& body, int depth, ToolInputs inputs) {
  bool object = false;
  VELLORA_TRY(is_kind(v, od::json_type::object, object));
  if (!object) return SUCCESS;
  if (depth <= 0) return ondemand::TOO_DEEP;
  body.present = true;
  od::object o;
  VELLORA_TRY(v.get_object().get(o));
  VELLORA_TRY(ondemand::for_each_field(o, [&](std::string_view key, od::value value) -> error_code {
    if (key == "role") {
      VELLORA_TRY(read_text(value, body.role));
    } else if (key == "model") {
      VELLORA_TRY(read_text(value, body.model));
    } else if (key == "id") {
      VELLORA_TRY(read_text(value, body.id));
    } else if (key == "stop_reason") {
      VELLORA_TRY(read_text(value, body.stop_reason));
    } else if (key == "content") {
      od::json_type t;
      VELLORA_TRY(value.type().get(t));
      body.text.reset();
      body.blocks.clear();
      if (t == od::json_type::string) {
        std::string s;
        VELLORA_TRY(read_text(value, s));
        body.text = std::move(s);
      } else if (t == od::json_type::array) {
        if (depth - 1 <= 0) return ondemand::TOO_DEEP;
        od::array list;
        VELLORA_TRY(value.get_array().get(list));
        for (auto element : list) {
          od::value item;
          VELLORA_TRY(element.get(item));
          Block block;
          VELLORA_TRY(read_block(item, block, depth - 2, inputs));
          body.blocks.push_back(std::move(block));
        }
      }
    }
    return SUCCESS;
  }));
  return SUCCESS;
}

}  // namespace vellora::sdk
