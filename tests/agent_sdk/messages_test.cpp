// Typed messages parsed from raw stream records.
#include <gtest/gtest.h>

#include "agent_sdk/messages.h"

using namespace vellora::sdk;
using nlohmann::json;

TEST(ParseMessage, AssistantWithEveryKindOfBlock) {
  const json raw = json::parse(R"({"type":"assistant","uuid":"u1","session_id":"s",
    "parent_tool_use_id":"toolu_9",
    "message":{"id":"m1","model":"claude-x","stop_reason":"end_turn","content":[
      {"type":"text","text":"hi"},{"type":"thinking","thinking":"hmm"},
      {"type":"tool_use","id":"t1","name":"Bash","input":{"command":"ls"}},
      {"type":"image","source":{}},7]}})");
  auto m = parse_message(raw);
  ASSERT_TRUE(m);
  auto& a = std::get<AssistantMessage>(*m);
  EXPECT_EQ(a.model, "claude-x");
  EXPECT_EQ(a.parent_tool_use_id, "toolu_9");
  EXPECT_EQ(a.message_id, "m1");
  ASSERT_EQ(a.content.size(), 5u);
  EXPECT_EQ(std::get<TextBlock>(a.content[0]).text, "hi");
  EXPECT_EQ(std::get<ThinkingBlock>(a.content[1]).thinking, "hmm");
  EXPECT_EQ(std::get<ToolUseBlock>(a.content[2]).input["command"], "ls");
  EXPECT_EQ(std::get<OtherBlock>(a.content[3]).kind, "image");
  EXPECT_EQ(std::get<OtherBlock>(a.content[4]).kind, "unknown");
}

TEST(ParseMessage, KindsAndShapes) {
  struct Case {
    const char* raw;
    int index;  // variant index, -1 for nothing
    const char* why;
  };
  const Case cases[] = {
      {R"({"type":"user","uuid":"u","message":{"content":"hello"}})", 1, "a plain prompt"},
      {R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":"x","is_error":true}]}})",
       1, "tool results"},
      {R"({"type":"system","subtype":"init","permissionMode":"plan"})", 2, "system"},
      {R"({"type":"result","is_error":false,"num_turns":2,"errors":["a",3]})", 3, "result"},
      {R"({"type":"rate_limit_event","rate_limit_info":{"status":"allowed"}})", 4, "rate limit"},
      {R"({"type":"stream_event","event":{"type":"content_block_stop"}})", 5, "stream event"},
      {R"({"type":"assistant","message":"not an object"})", -1, "assistant without a message record"},
      {R"({"type":"stream_event"})", -1, "stream event without its event"},
      {R"({"type":"keep_alive"})", -1, "a kind this client does not know"},
      {R"({"no_type":1})", -1, "no type at all"},
  };
  for (const auto& c : cases) {
    auto m = parse_message(json::parse(c.raw));
    if (c.index < 0) {
      EXPECT_FALSE(m) << c.why;
    } else {
      ASSERT_TRUE(m) << c.why;
      EXPECT_EQ(static_cast<int>(m->index()), c.index) << c.why;
    }
  }
  auto r = std::get<ResultMessage>(*parse_message(json::parse(cases[3].raw)));
  EXPECT_EQ(r.errors, std::vector<std::string>{"a"});
  auto u = std::get<UserMessage>(*parse_message(json::parse(cases[1].raw)));
  EXPECT_TRUE(std::get<ToolResultBlock>(u.content[0]).is_error);
  EXPECT_EQ(std::get<SystemMessage>(*parse_message(json::parse(cases[2].raw))).data["permissionMode"], "plan");
}

TEST(SortedKeys, ListsFieldNamesInOrder) {
  EXPECT_EQ(sorted_keys(json::parse(R"({"b":1,"a":2,"c":3})")), json::parse(R"(["a","b","c"])"));
}
