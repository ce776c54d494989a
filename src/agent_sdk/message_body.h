// The "message" of a user or assistant record, as Claude Code's stream carries it and as
// its saved conversations store it, read with simdjson's On-Demand API into typed blocks:
// the one reader of that shape for both.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <simdjson.h>

#include "agent_sdk/messages.h"

namespace vellora::sdk {

// Whether a reading builds the JSON of each tool use's input (a reading that only shows the
// conversation needs no more than the tool's name).
enum class ToolInputs { kept, skipped };

struct MessageBody {
  bool present = false;  // the value was an object
  std::string role, model, id, stop_reason;
  std::optional<std::string> text;  // content given as one text
  std::vector<Block> blocks;        // content given as a list of blocks
};

// Reads `value` into `body` when it is an object (anything else leaves `body.present`
// false). `depth` levels are left for the value and all it holds; skipped tool inputs are
// left null.
simdjson::error_code read_message_body(simdjson::ondemand::value value, MessageBody& body, int depth,
                                       ToolInputs inputs = ToolInputs::kept);

}  // namespace vellora::sdk
