// Session options become a checked command line.
#include <gtest/gtest.h>

#include <algorithm>

#include "agent_sdk/options.h"

using namespace vellora::sdk;

namespace {

bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}
std::string after(const std::vector<std::string>& v, const std::string& s) {
  auto it = std::find(v.begin(), v.end(), s);
  return it != v.end() && it + 1 != v.end() ? *(it + 1) : "<none>";
}

}  // namespace

TEST(Validation, OutsideValues) {
  EXPECT_TRUE(valid_model("opus"));
  EXPECT_TRUE(valid_model("claude-sonnet-4-5-20250929"));
  EXPECT_TRUE(valid_model("opus[1m]"));
  EXPECT_TRUE(valid_model("arn:aws:bedrock:us-east-1:1:inference-profile/x.y@1"));
  EXPECT_FALSE(valid_model(""));
  EXPECT_FALSE(valid_model("--dangerously-skip-permissions"));
  EXPECT_FALSE(valid_model("opus sonnet"));
  EXPECT_FALSE(valid_model("opus\"&calc"));
  EXPECT_FALSE(valid_model(std::string(201, 'a')));

  EXPECT_TRUE(valid_effort("xhigh"));
  EXPECT_FALSE(valid_effort("extreme"));
  EXPECT_TRUE(valid_permission_mode("bypassPermissions"));
  EXPECT_FALSE(valid_permission_mode("bypass"));

  EXPECT_TRUE(valid_session_id("6ba075ff-550f-4f07-8c9d-c9c9b09a44eb"));
  EXPECT_FALSE(valid_session_id("6ba075ff-550f-4f07-8c9d-c9c9b09a44e"));
  EXPECT_FALSE(valid_session_id("--print-550f-4f07-8c9d-c9c9b09a44eb1"));
  EXPECT_FALSE(valid_session_id("6ba075ff_550f-4f07-8c9d-c9c9b09a44eb"));
}

TEST(CommandLine, CarriesEveryOption) {
  SessionOptions o;
  o.cli_path = "/opt/claude";
  o.model = "sonnet";
  o.effort = "high";
  o.permission_mode = "plan";
  o.resume = "6ba075ff-550f-4f07-8c9d-c9c9b09a44eb";
  o.append_system_prompt = "\n\nVELLORA ENVIRONMENT";
  o.mcp_server_names = {"vellora"};
  o.strict_mcp = true;
  o.builtin_tools = std::vector<std::string>{};
  o.disallowed_tools = {"AskUserQuestion"};
  o.include_partial_messages = true;
  o.setting_sources = std::vector<std::string>{"user", "project", "local"};
  o.extra_flags = {"replay-user-messages", "allow-dangerously-skip-permissions"};
  std::string error;
  auto argv = build_command_line(o, error);
  ASSERT_TRUE(argv) << error;
  EXPECT_EQ(argv->front(), "/opt/claude");
  EXPECT_EQ(after(*argv, "--output-format"), "stream-json");
  EXPECT_EQ(after(*argv, "--input-format"), "stream-json");
  EXPECT_EQ(after(*argv, "--model"), "sonnet");
  EXPECT_EQ(after(*argv, "--effort"), "high");
  EXPECT_EQ(after(*argv, "--permission-mode"), "plan");
  EXPECT_TRUE(has(*argv, "--resume=6ba075ff-550f-4f07-8c9d-c9c9b09a44eb"));
  EXPECT_EQ(after(*argv, "--tools"), "");
  EXPECT_EQ(after(*argv, "--disallowedTools"), "AskUserQuestion");
  EXPECT_EQ(after(*argv, "--mcp-config"), R"({"mcpServers":{"vellora":{"name":"vellora","type":"sdk"}}})");
  EXPECT_TRUE(has(*argv, "--strict-mcp-config"));
  EXPECT_TRUE(has(*argv, "--include-partial-messages"));
  EXPECT_EQ(after(*argv, "--setting-sources"), "user,project,local");
  EXPECT_EQ(after(*argv, "--permission-prompt-tool"), "stdio");
  EXPECT_TRUE(has(*argv, "--replay-user-messages"));
  EXPECT_TRUE(has(*argv, "--allow-dangerously-skip-permissions"));
  EXPECT_EQ(after(*argv, "--append-system-prompt"), "\n\nVELLORA ENVIRONMENT");

  SessionOptions plain;
  plain.cli_path = "/opt/claude";
  argv = build_command_line(plain, error);
  ASSERT_TRUE(argv);
  EXPECT_FALSE(has(*argv, "--model"));
  EXPECT_FALSE(has(*argv, "--tools"));
  EXPECT_FALSE(has(*argv, "--setting-sources"));
}

TEST(CommandLine, RefusesUncheckedValues) {
  struct Case {
    void (*change)(SessionOptions&);
    const char* why;
  };
  const Case cases[] = {
      {[](SessionOptions& o) { o.cli_path.clear(); }, "no executable"},
      {[](SessionOptions& o) { o.cli_path = "C:\\npm\\claude.cmd"; }, "a wrapper script"},
      {[](SessionOptions& o) { o.model = "-p"; }, "a model that reads as a switch"},
      {[](SessionOptions& o) { o.effort = "huge"; }, "an effort outside the table"},
      {[](SessionOptions& o) { o.permission_mode = "yolo"; }, "a mode outside the table"},
      {[](SessionOptions& o) { o.resume = "--continue"; }, "a resume id that is no UUID"},
      {[](SessionOptions& o) { o.allowed_tools = {"--print"}; }, "a tool that reads as a switch"},
  };
  for (const auto& c : cases) {
    SessionOptions o;
    o.cli_path = "/opt/claude";
    c.change(o);
    std::string error;
    EXPECT_FALSE(build_command_line(o, error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
  }
}
