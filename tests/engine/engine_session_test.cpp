// The engine against fake_claude, a real child process started through the product's own
// spawner: the handshake, turns, Claude Code's questions, faults and shutdown.
#include <algorithm>
#include <atomic>
#include <filesystem>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "agent_sdk/mcp_server.h"
#include "engine/events.h"
#include "engine/startup_message.h"
#include "engine_harness.h"
#include "platform/environment.h"
#include "platform/workers.h"

using namespace vellora;
using namespace vellora::test;

namespace {

json result(bool is_error = false) {
  return {{"send",
           {{"type", "result"},
            {"subtype", "success"},
            {"is_error", is_error},
            {"num_turns", 1},
            {"total_cost_usd", 0.01},
            {"terminal_reason", "completed"},
            {"api_error_status", nullptr}}}};
}

bool has_arg(const json& argv, const std::string& a) {
  return std::find(argv.begin(), argv.end(), json(a)) != argv.end();
}

}  // namespace

TEST(EngineSession, HandshakeRaisesModelsThenReadyWithTheSessionOptions) {
  FakeSession s({handshake(json::array({{{"value", "opus"}}, {{"value", "sonnet"}}}))}, [](engine::EngineSettings& e) {
    e.model = "sonnet";
    e.permission_mode = "plan";
    e.system_prompt_extra = "EXTRA";
    e.builtin_tools = std::vector<std::string>{};
    e.strict_mcp = true;
    e.mcp_servers.push_back(std::make_shared<sdk::ToolServer>("vellora", std::vector<sdk::Tool>{}));
  });
  s.start_ready();
  EXPECT_EQ(s.recorder->kinds(), "models ready");
  EXPECT_EQ(s.recorder->events()[0].payload, json::parse(R"([{"value":"opus"},{"value":"sonnet"}])"));
  auto connect = s.recorder->wait_log("connect");
  ASSERT_TRUE(connect);
  EXPECT_EQ((*connect)["ok"], true);

  std::ifstream f(s.folder.path() / "argv.json");
  json argv = json::parse(f);
  EXPECT_TRUE(has_arg(argv, "--replay-user-messages"));
  EXPECT_TRUE(has_arg(argv, "--allow-dangerously-skip-permissions"));
  EXPECT_TRUE(has_arg(argv, "--strict-mcp-config"));
  EXPECT_TRUE(has_arg(argv, "user,project,local"));
  EXPECT_TRUE(has_arg(argv, "AskUserQuestion"));
  EXPECT_TRUE(has_arg(argv, "sonnet"));
  EXPECT_TRUE(has_arg(argv, "plan"));
  EXPECT_TRUE(has_arg(argv, std::string(engine::ENVIRONMENT_PROMPT) + "EXTRA"));
  std::ifstream env_file(s.folder.path() / "env.json");
  EXPECT_EQ(json::parse(env_file)["CLAUDE_CODE_ENABLE_SDK_FILE_CHECKPOINTING"], "true");
  // Claude Code alone is given it: this process's own environment is left as it was.
  EXPECT_EQ(vellora::platform::env_var("CLAUDE_CODE_ENABLE_SDK_FILE_CHECKPOINTING"), std::nullopt);
  auto init = requests_of(s.folder.path(), "initialize");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0]["hooks"]["PreToolUse"][0]["matcher"], "Edit|Write|MultiEdit|NotebookEdit");
}

TEST(EngineSession, TheLoopThreadIsNamedForWhatItDoes) {
#ifdef _WIN32
  GTEST_SKIP() << "thread names are read from the Linux process table";
#endif
  if (!std::filesystem::exists("/proc/self/task")) GTEST_SKIP() << "no per-thread names to read here";
  FakeSession s(std::vector<json>{handshake()});
  s.start_ready();
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "claude-engine"), names.end());
}

TEST(EngineSession, APromptOpensATurnAndItsResultClosesIt) {
  FakeSession s({handshake(),
                 {{"expect", "user"}, {"echo", "11111111-2222-3333-4444-555555555555"}},
                 assistant("Hello there."),
                 result()});
  s.start_ready();
  EXPECT_TRUE(s.engine->send("  hi Claude  "));
  ASSERT_TRUE(s.recorder->wait_event("status", 2));
  EXPECT_EQ(s.recorder->kinds(), "models ready busy:on status prompt model assistant_text result busy:off status");
  auto prompt = s.recorder->wait_event("prompt");
  EXPECT_EQ(prompt->payload, (json{{"uuid", "11111111-2222-3333-4444-555555555555"}, {"text", "hi Claude"}}));
  auto text = s.recorder->wait_event("assistant_text");
  EXPECT_EQ(text->payload, (json{{"text", "Hello there."}, {"idle", false}}));
  auto res = s.recorder->wait_event("result");
  EXPECT_EQ(res->payload["solicited"], true);
  EXPECT_EQ(res->payload["errors"], json::array());
  EXPECT_FALSE(s.engine->is_busy());
  auto sent = received(s.folder.path());
  auto user = std::find_if(sent.begin(), sent.end(), [](const json& r) { return r["type"] == "user"; });
  ASSERT_NE(user, sent.end());
  EXPECT_EQ((*user)["message"]["content"], "  hi Claude  ");
}

TEST(EngineSession, PermissionAnswersReachClaudeCode) {
  const json ask = {
      {"subtype", "can_use_tool"}, {"tool_name", "Bash"}, {"input", {{"command", "ls"}}}, {"tool_use_id", "t1"}};
  FakeSession s({handshake(),
                 {{"request", ask}, {"save", "p1"}},
                 {{"expect", "control_response"}},
                 {{"request", ask}, {"save", "p2"}},
                 {{"expect", "control_response"}},
                 {{"request", ask}, {"save", "p3"}},
                 {{"expect", "control_response"}},
                 {{"request", {{"subtype", "no_such_request"}}}, {"save", "p4"}},
                 {{"expect", "control_response"}},
                 {{"send", {{"type", "system"}, {"subtype", "marker"}}}}},
                nullptr,
                [n = std::make_shared<std::atomic<int>>(0)](std::string tool, json input,
                                                            json ctx) -> asio::awaitable<engine::PermissionAnswer> {
                  EXPECT_EQ(tool, "Bash");
                  EXPECT_EQ(ctx["tool_use_id"], "t1");
                  const int call = ++*n;
                  if (call == 1) co_return engine::PermissionAnswer::allowed();
                  if (call == 2) co_return engine::PermissionAnswer::refused("Not that folder.");
                  co_return engine::PermissionAnswer::refused();
                });
  s.start_ready();
  ASSERT_TRUE(s.recorder->wait_event("system"));
  auto r1 = responses_to(s.folder.path(), "fake_1");
  ASSERT_EQ(r1.size(), 1u);
  EXPECT_EQ(r1[0]["response"], json::parse(R"({"behavior":"allow","updatedInput":{"command":"ls"}})"));
  auto r2 = responses_to(s.folder.path(), "fake_2");
  ASSERT_EQ(r2.size(), 1u);
  EXPECT_EQ(r2[0]["response"]["behavior"], "deny");
  EXPECT_EQ(r2[0]["response"]["message"], "Not that folder.");
  EXPECT_EQ(r2[0]["response"]["interrupt"], false);
  auto r3 = responses_to(s.folder.path(), "fake_3");
  ASSERT_EQ(r3.size(), 1u);
  EXPECT_EQ(r3[0]["response"]["message"], engine::DENIED_BY_USER);
  auto r4 = responses_to(s.folder.path(), "fake_4");
  ASSERT_EQ(r4.size(), 1u);
  EXPECT_EQ(r4[0]["subtype"], "error");
}

TEST(EngineSession, AWithdrawnPermissionRequestCancelsTheHandlersWaitAndIsNeverAnswered) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  const json ask = {{"subtype", "can_use_tool"}, {"tool_name", "Write"}, {"input", json::object()}};
  FakeSession s(
      {handshake(),
       {{"request", ask}, {"save", "p1"}},
       {{"sleep_ms", 300}},
       {{"send", {{"type", "control_cancel_request"}, {"request_id", "$p1"}}}},
       {{"request", {{"subtype", "can_use_tool"}, {"tool_name", "Read"}, {"input", json::object()}}}, {"save", "p2"}},
       {{"expect", "control_response"}},
       {{"send", {{"type", "system"}, {"subtype", "marker"}}}}},
      nullptr, [cancelled](std::string tool, json, json) -> asio::awaitable<engine::PermissionAnswer> {
        if (tool == "Read") co_return engine::PermissionAnswer::allowed();
        asio::steady_timer wait(co_await asio::this_coro::executor, std::chrono::hours(1));
        asio::error_code ec;
        co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (ec == asio::error::operation_aborted) *cancelled = true;
        co_return engine::PermissionAnswer::allowed();
      });
  s.start_ready();
  ASSERT_TRUE(s.recorder->wait_event("system"));
  EXPECT_TRUE(*cancelled);
  EXPECT_TRUE(responses_to(s.folder.path(), "fake_1").empty());
  EXPECT_EQ(responses_to(s.folder.path(), "fake_2").size(), 1u);
}

TEST(EngineSession, ThePreToolHookRefusesWhatTheGuardRefuses) {
  FakeSession s(
      {handshake(),
       {{"request",
         {{"subtype", "hook_callback"},
          {"callback_id", "hook_0"},
          {"input", {{"tool_name", "Edit"}, {"hook_event_name", "PreToolUse"}}},
          {"tool_use_id", "t"}}}},
       {{"expect", "control_response"}},
       {{"request", {{"subtype", "hook_callback"}, {"callback_id", "hook_0"}, {"input", {{"tool_name", "Write"}}}}}},
       {{"expect", "control_response"}},
       {{"send", {{"type", "system"}, {"subtype", "marker"}}}}});
  s.engine->set_tool_guard([](const std::optional<std::string>& tool) -> std::optional<std::string> {
    if (tool == "Edit") return "Self Drive is driving another application.";
    return std::string();  // an empty text is no refusal
  });
  s.start_ready();
  ASSERT_TRUE(s.recorder->wait_event("system"));
  auto r1 = responses_to(s.folder.path(), "fake_1");
  ASSERT_EQ(r1.size(), 1u);
  EXPECT_EQ(r1[0]["response"], json::parse(R"({"hookSpecificOutput":{"hookEventName":"PreToolUse",
      "permissionDecision":"deny","permissionDecisionReason":"Self Drive is driving another application."}})"));
  auto r2 = responses_to(s.folder.path(), "fake_2");
  ASSERT_EQ(r2.size(), 1u);
  EXPECT_EQ(r2[0]["response"], json::object());
}

TEST(EngineSession, InProcessToolServersAnswerOverTheControlChannel) {
  auto mcp = [](json message) {
    return json{{"request", {{"subtype", "mcp_message"}, {"server_name", "vellora"}, {"message", message}}}};
  };
  FakeSession s({handshake(),
                 mcp({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", json::object()}}),
                 {{"expect", "control_response"}},
                 mcp({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}),
                 {{"expect", "control_response"}},
                 mcp({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}}),
                 {{"expect", "control_response"}},
                 mcp({{"jsonrpc", "2.0"},
                      {"id", 2},
                      {"method", "tools/call"},
                      {"params", {{"name", "list_projects"}, {"arguments", {{"filter", "a"}}}}}}),
                 {{"expect", "control_response"}},
                 mcp({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/call"}, {"params", {{"name", "nope"}}}}),
                 {{"expect", "control_response"}},
                 {{"send", {{"type", "system"}, {"subtype", "marker"}}}}},
                [](engine::EngineSettings& e) {
                  sdk::Tool tool{"list_projects",
                                 "Lists the projects.",
                                 {{"type", "object"}, {"properties", {{"filter", {{"type", "string"}}}}}},
                                 [](json args) -> asio::awaitable<sdk::ToolResult> {
                                   co_return sdk::ToolResult::text("projects matching " + args.value("filter", ""));
                                 }};
                  e.mcp_servers.push_back(std::make_shared<sdk::ToolServer>("vellora", std::vector<sdk::Tool>{tool}));
                });
  s.start_ready();
  ASSERT_TRUE(s.recorder->wait_event("system"));
  auto rpc = [&](const char* id) { return responses_to(s.folder.path(), id).at(0)["response"]["mcp_response"]; };
  EXPECT_EQ(rpc("fake_1")["result"]["serverInfo"]["name"], "vellora");
  EXPECT_EQ(rpc("fake_1")["result"]["capabilities"], json::parse(R"({"tools":{}})"));
  EXPECT_EQ(rpc("fake_3")["result"]["tools"][0]["name"], "list_projects");
  EXPECT_EQ(rpc("fake_3")["result"]["tools"][0]["inputSchema"]["properties"]["filter"]["type"], "string");
  EXPECT_EQ(rpc("fake_4")["result"],
            json::parse(R"({"content":[{"type":"text","text":"projects matching a"}],"isError":false})"));
  EXPECT_EQ(rpc("fake_4")["id"], 2);
  EXPECT_EQ(rpc("fake_5")["result"]["isError"], true);
}

TEST(EngineSession, TheModelIsToldWhenItChangesAndAfterEachInit) {
  FakeSession s({handshake(),
                 {{"expect", "user"}},
                 assistant("one", "claude-a"),
                 assistant("two", "claude-a"),
                 assistant("three", "claude-b"),
                 {{"send", {{"type", "system"}, {"subtype", "init"}, {"model", "claude-b"}}}},
                 assistant("four", "claude-b"),
                 result()});
  s.start_ready();
  EXPECT_TRUE(s.engine->send("go"));
  ASSERT_TRUE(s.recorder->wait_event("result"));
  std::vector<json> models;
  for (int n = 1; auto e = s.recorder->wait_event("model", n, 0s); ++n) models.push_back(e->payload);
  EXPECT_EQ(models, (std::vector<json>{"claude-a", "claude-b", "claude-b"}));
  EXPECT_EQ(s.recorder->wait_event("assistant_text", 4)->payload["text"], "four");
}

TEST(EngineSession, BadLinesAreSkippedAndTheSessionReadsOn) {
  FakeSession s({handshake(),
                 {{"raw", "this is not json\n\n   \n[1,2,3]\n{\"truncated\": \n"}},
                 {{"raw", std::string(400, '[') + "\n"}},
                 {{"raw", "{\"type\":\"x\",\"deep\":" + std::string(300, '[') + std::string(300, ']') + "}\n"}},
                 {{"big_line_mib", 12}},
                 {{"send", {{"type", "keep_alive"}}}},
                 // One record split across reads inside a JSON string.
                 {{"raw_split",
                   {R"({"type":"system","subtype":"bridge_state","state":"sp)", R"(lit"})"
                                                                                "\n"}},
                  {"gap_ms", 100}},
                 {{"stderr", "warning: something"}, {"repeat", 5000}},
                 {{"send", {{"type", "system"}, {"subtype", "marker"}}}}});
  s.start_ready();
  auto after = s.recorder->wait_event("system", 1, 60s);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->payload["subtype"], "bridge_state");
  EXPECT_EQ(after->payload["state"], "split");
  ASSERT_TRUE(s.recorder->wait_event("system", 2, 60s));
  int unparsed = 0;
  bool too_long = false;
  for (const auto& r : s.recorder->logs()) {
    if (r["ev"] != "msg_unparsed") continue;
    ++unparsed;
    if (r.value("error", "") == "line too long") too_long = true;
  }
  EXPECT_TRUE(too_long);
  EXPECT_GE(unparsed, 6);  // four bad lines, two too deep, the long line, the unknown kind
  EXPECT_EQ(s.engine->recent_stderr(0).size(), engine::STDERR_KEEP);
}

TEST(EngineSession, AClaudeCodeThatDiesMidTurnEndsTheTurnWithAnError) {
  FakeSession s({handshake(), {{"expect", "user"}}, assistant("Working on it"), {{"exit", 3}}});
  s.start_ready();
  s.engine->send("do it");
  auto error = s.recorder->wait_event("error");
  ASSERT_TRUE(error) << s.recorder->kinds();
  EXPECT_EQ(error->payload, "Claude Code stopped unexpectedly (exit code 3).");
  ASSERT_TRUE(s.recorder->wait_event("busy", 2));
  EXPECT_FALSE(s.engine->is_busy());
  EXPECT_TRUE(s.recorder->wait_log("reader_error"));
  // A prompt after that fails with a sentence and closes the turn it opened.
  EXPECT_TRUE(s.engine->send("again"));
  auto second = s.recorder->wait_event("error", 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->payload, "Claude Code has stopped, so the message could not be sent.");
  ASSERT_TRUE(s.recorder->wait_event("busy", 4));
}

TEST(EngineSession, AHandshakeThatNeverComesTimesOut) {
  struct Case {
    bool skip_user_config;
    const char* follow_up;  // the event after `error`, or "" for none
  };
  for (const Case c : {Case{false, "startup_timeout"}, Case{true, ""}}) {
    std::vector<json> steps;
    for (int i = 1; i <= 30; ++i) steps.push_back({{"stderr", "line " + std::to_string(i)}});
    steps.push_back({{"stall", true}});
    FakeSession s(steps, [&](engine::EngineSettings& e) {
      e.skip_user_config = c.skip_user_config;
      e.timeouts.handshake = 1500ms;
    });
    s.engine->start();
    auto error = s.recorder->wait_event("error");
    ASSERT_TRUE(error);
    const std::string text = error->payload.get<std::string>();
    EXPECT_EQ(text.rfind("Could not start Claude. It launched, but never finished starting up", 0), 0u) << text;
    if (!c.skip_user_config) {
      EXPECT_NE(text.find("Claude reported this while it was starting:\nline 19\nline 20"), std::string::npos) << text;
      EXPECT_EQ(text.substr(text.size() - 7), "line 30");
      ASSERT_TRUE(s.recorder->wait_event("startup_timeout"));
    }
    auto connect = s.recorder->wait_log("connect");
    ASSERT_TRUE(connect);
    EXPECT_EQ((*connect)["ok"], false);
    EXPECT_EQ((*connect)["skip_user_config"], c.skip_user_config);
    s.engine->shutdown();  // a stalled Claude Code is ended within the bounds
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(s.recorder->kinds(), std::string("error") + (*c.follow_up ? " " : "") + c.follow_up);
  }
}

TEST(EngineSession, StartFailures) {
  {
    SCOPED_TRACE("a wrapper script is never started");
    FakeSession s({},
                  [](engine::EngineSettings& e) { e.cli_path = "C:\\Users\\a\\AppData\\Roaming\\npm\\claude.CMD"; });
    s.engine->start();
    ASSERT_TRUE(s.recorder->wait_event("cli_shim_blocked"));
    EXPECT_EQ(s.recorder->kinds(), "error cli_shim_blocked");
    const auto events = s.recorder->events();
    EXPECT_EQ(events[0].payload, engine::wrapper_refused_message("C:\\Users\\a\\AppData\\Roaming\\npm\\claude.CMD"));
    EXPECT_EQ(events[0].payload.get<std::string>().rfind(
                  "Could not start Claude.\n\nVellora ended up talking to a wrapper script", 0),
              0u);
    EXPECT_EQ(events[1].payload, "C:\\Users\\a\\AppData\\Roaming\\npm\\claude.CMD");
    EXPECT_FALSE(std::filesystem::exists(s.folder.path() / "argv.json"));
  }
  {
    SCOPED_TRACE("a missing executable");
    FakeSession s({}, [](engine::EngineSettings& e) { e.cli_path = "/no/such/folder/claude-missing"; });
    s.engine->start();
    auto error = s.recorder->wait_event("error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->payload.get<std::string>().rfind("Could not start Claude: ", 0), 0u);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(s.recorder->kinds(), "error");
  }
  {
    SCOPED_TRACE("Claude Code that ends before the handshake is told with its last error lines");
    FakeSession s({{{"stderr", "noise"}, {"repeat", 3}}, {{"stderr", "Error: the real reason"}}, {{"exit", 2}}});
    s.engine->start();
    auto error = s.recorder->wait_event("error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->payload,
              "Could not start Claude: Claude Code exited before it finished starting up (exit code 2).\n\n"
              "Claude reported this while it was starting:\nnoise\nnoise\nnoise\nError: the real reason");
  }
  {
    SCOPED_TRACE("a resume id that is not a UUID never reaches the command line");
    FakeSession s({handshake()}, [](engine::EngineSettings& e) { e.resume = "--dangerously-skip-permissions"; });
    s.engine->start();
    auto error = s.recorder->wait_event("error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->payload, "Could not start Claude: The conversation to resume has an id that is not valid.");
    EXPECT_FALSE(std::filesystem::exists(s.folder.path() / "argv.json"));
  }
  {
    SCOPED_TRACE("a valid resume id is passed joined to its switch");
    FakeSession s({handshake()}, [](engine::EngineSettings& e) { e.resume = "6ba075ff-550f-4f07-8c9d-c9c9b09a44eb"; });
    s.start_ready();
    std::ifstream f(s.folder.path() / "argv.json");
    EXPECT_TRUE(has_arg(json::parse(f), "--resume=6ba075ff-550f-4f07-8c9d-c9c9b09a44eb"));
  }
}

TEST(EngineSession, RequestsWithoutASessionAreAnsweredAtOnceOnTheCallersThread) {
  FakeSession s({});  // never started
  const auto me = std::this_thread::get_id();
  EXPECT_FALSE(s.engine->send("hello"));
  s.engine->set_remote_control(true, "My PC");
  s.engine->request_context_usage(7);
  s.engine->suggest_files("src\\main");
  s.engine->stop_task("t1");
  s.engine->task_output("t1");
  s.engine->background_foreground_tasks();
  s.engine->rewind_files("u1", true);
  s.engine->interrupt();
  s.engine->set_permission_mode("plan");
  s.engine->set_model("opus");
  const auto events = s.recorder->events();
  ASSERT_EQ(s.recorder->kinds(),
            "remote_control context_usage file_suggestions task_action task_action task_action rewind");
  for (const auto& e : events) EXPECT_EQ(e.thread, me) << e.kind;
  EXPECT_EQ(events[0].payload, (json{{"enabled", false}, {"url", nullptr}, {"error", engine::NOT_RUNNING}}));
  EXPECT_EQ(events[1].payload, (json{{"token", 7}, {"percent", nullptr}}));
  EXPECT_EQ(events[2].payload,
            (json{{"query", "src\\main"}, {"paths", json::array()}, {"error", engine::NOT_RUNNING}}));
  EXPECT_EQ(events[3].payload["action"], "stop");
  EXPECT_EQ(events[5].payload["task_id"], nullptr);
  EXPECT_EQ(events[6].payload,
            (json{{"uuid", "u1"}, {"dry_run", true}, {"answer", nullptr}, {"error", engine::NOT_RUNNING}}));
}

TEST(EngineSession, ControlRequestsAnsweredRefusedAndUnanswered) {
  FakeSession s(
      {handshake(),
       {{"expect", "control_request"}, {"subtype", "file_suggestions"}},
       {{"reply",
         {{"suggestions", json::array({{{"path", "src/main.cpp"}}, "junk", {{"nopath", 1}}, {{"path", "src/"}}})}}}},
       {{"expect", "control_request"}, {"subtype", "rewind_files"}},
       {{"reply_error", "No file checkpoint for this message."}},
       {{"expect", "control_request"}, {"subtype", "get_task_output"}},
       // ...left unanswered
       {{"expect", "control_request"}, {"subtype", "remote_control"}},
       {{"reply", {{"session_url", "https://example.invalid/s/1"}}}},
       {{"expect", "control_request"}, {"subtype", "get_context_usage"}},
       {{"reply", {{"percentage", 42}}}}},
      [](engine::EngineSettings& e) { e.timeouts.control = 1s; });
  s.start_ready();
  s.engine->suggest_files("src\\ma");
  auto files = s.recorder->wait_event("file_suggestions");
  ASSERT_TRUE(files);
  EXPECT_EQ(files->payload, (json{{"query", "src\\ma"}, {"paths", {"src/main.cpp", "src/"}}, {"error", nullptr}}));
  EXPECT_EQ(requests_of(s.folder.path(), "file_suggestions").at(0)["query"], "src/ma");

  s.engine->rewind_files("u-1", false);
  auto rewind = s.recorder->wait_event("rewind");
  ASSERT_TRUE(rewind);
  EXPECT_EQ(rewind->payload["error"], "No file checkpoint for this message.");
  EXPECT_FALSE(requests_of(s.folder.path(), "rewind_files").at(0).contains("dry_run"));
  EXPECT_TRUE(s.recorder->wait_log("control_refused"));

  s.engine->task_output("t-9");
  auto output = s.recorder->wait_event("task_action");
  ASSERT_TRUE(output);
  EXPECT_EQ(output->payload,
            (json{{"action", "output"}, {"task_id", "t-9"}, {"answer", nullptr}, {"error", engine::NO_ANSWER}}));
  EXPECT_EQ((*s.recorder->wait_log("control_timeout"))["subtype"], "get_task_output");

  s.engine->set_remote_control(false, "ignored when switching off");
  auto rc = s.recorder->wait_event("remote_control");
  ASSERT_TRUE(rc);
  EXPECT_EQ(rc->payload, (json{{"enabled", false}, {"url", "https://example.invalid/s/1"}, {"error", nullptr}}));
  EXPECT_FALSE(requests_of(s.folder.path(), "remote_control").at(0).contains("name"));

  s.engine->request_context_usage("status-bar");
  auto usage = s.recorder->wait_event("context_usage");
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->payload, (json{{"token", "status-bar"}, {"percent", 42}}));
}

TEST(EngineSession, PermissionModesRefusedAndMovedByClaudeCode) {
  FakeSession s({handshake(),
                 {{"expect", "control_request"}, {"subtype", "set_permission_mode"}},
                 {{"reply_error", "bypassPermissions is disabled by policy"}},
                 {{"send", {{"type", "system"}, {"subtype", "status"}, {"permissionMode", "acceptEdits"}}}}},
                [](engine::EngineSettings& e) { e.permission_mode = "default"; });
  s.start_ready();
  s.engine->set_permission_mode("bypassPermissions");
  auto refused = s.recorder->wait_event("permission_mode_refused");
  ASSERT_TRUE(refused);
  EXPECT_EQ(
      refused->payload,
      (json{{"mode", "bypassPermissions"}, {"now", "default"}, {"reason", "bypassPermissions is disabled by policy"}}));
  ASSERT_TRUE(s.recorder->wait_event("system"));
  EXPECT_EQ(s.recorder->kinds(), "models ready permission_mode_refused permission_mode system");
  EXPECT_EQ(s.recorder->wait_event("permission_mode")->payload, "acceptEdits");
}

TEST(EngineSession, ShutdownStopsLiveTasksThenDisconnects) {
  auto started = [](const char* id) {
    return json{{"send", {{"type", "system"}, {"subtype", "task_started"}, {"task_id", id}}}};
  };
  FakeSession s(
      {handshake(),
       started("b1"),
       started("b2"),
       started("b3"),
       {{"send", {{"type", "system"}, {"subtype", "task_notification"}, {"task_id", "b3"}, {"status", "completed"}}}},
       {{"send",
         {{"type", "system"}, {"subtype", "task_updated"}, {"task_id", "b3"}, {"patch", {{"status", "completed"}}}}}},
       {{"expect", "control_request"}, {"subtype", "stop_task"}},
       {{"reply", json::object()}},
       {{"expect", "control_request"}, {"subtype", "stop_task"}},
       {{"reply", json::object()}},
       {{"expect_eof", true}}});
  s.start_ready();
  ASSERT_TRUE(s.recorder->wait_event("task", 5));
  const auto t0 = std::chrono::steady_clock::now();
  s.engine->shutdown();
  s.engine.reset();
  platform::workers::wait_all(20s);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 8s);
  auto stops = requests_of(s.folder.path(), "stop_task");
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ((*s.recorder->wait_log("stop_live_tasks"))["count"], 2);
  bool stopped_b1 = false, stopped_b2 = false;
  for (const auto& r : stops) {
    stopped_b1 |= r["task_id"] == "b1";
    stopped_b2 |= r["task_id"] == "b2";
  }
  EXPECT_TRUE(stopped_b1 && stopped_b2);
  EXPECT_FALSE(s.recorder->wait_log("stop_live_tasks_timeout", 0ms));
  EXPECT_FALSE(s.recorder->wait_log("reader_end", 0ms));  // silenced by the shutdown
}

TEST(EngineSession, AStalledClaudeCodeIsEndedAtShutdown) {
  FakeSession s({handshake(), {{"stall", true}}});
  s.start_ready();
  const auto t0 = std::chrono::steady_clock::now();
  s.engine->shutdown();
  s.engine.reset();
  platform::workers::wait_all(20s);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 12s);
}

// The session's loop and the client's readers and writer are all workers: the process's
// one wait sees them while the session lives and joins every one of them after it ends.
TEST(EngineSession, EveryThreadOfASessionIsAWorkerThatTheOneWaitJoins) {
  const std::size_t before = platform::workers::running();
  FakeSession s(std::vector<json>{handshake()});
  s.start_ready();
  EXPECT_EQ(platform::workers::running(), before + 4);  // the loop, output, error output, input
  s.engine->shutdown();
  s.engine.reset();
  EXPECT_EQ(platform::workers::wait_all(20s), 0u);
  EXPECT_EQ(platform::workers::running(), before);
}

TEST(EngineSession, ShutdownOfAnEngineNeverStartedOnlyLogs) {
  FakeSession s({});
  s.engine->shutdown();
  ASSERT_EQ(s.recorder->logs().size(), 1u);
  EXPECT_EQ(s.recorder->logs()[0]["ev"], "shutdown");
  EXPECT_TRUE(s.recorder->events().empty());
}

TEST(EngineSession, ControlRequestsNodeWritesAreAnsweredAndOneThatCannotBeReadGetsAnError) {
  // Node writes whole numbers past 64 bits in plain digits; a request holding one is read,
  // and one that cannot be read at all is still answered, so Claude Code never waits on it.
  const std::string huge = R"({"type":"control_request","request_id":"big_1","request":{"subtype":"can_use_tool",)"
                           R"("tool_name":"Bash","input":{"command":"sleep 1","timeout":100000000000000000000},)"
                           R"("tool_use_id":"t1"}})";
  const std::string deep = R"({"type":"control_request","request_id":"deep_1","request":{"subtype":"can_use_tool",)"
                           R"("tool_name":"Bash","input":{"a":)" +
                           std::string(300, '[') + std::string(300, ']') + "}}}";
  FakeSession s({handshake(),
                 {{"raw", huge + "\n"}},
                 {{"expect", "control_response"}},
                 {{"raw", deep + "\n"}},
                 {{"expect", "control_response"}},
                 {{"send", {{"type", "system"}, {"subtype", "marker"}}}}},
                nullptr, [](std::string tool, json input, json) -> asio::awaitable<engine::PermissionAnswer> {
                  EXPECT_EQ(tool, "Bash");
                  EXPECT_EQ(input["timeout"], json(1e20));
                  co_return engine::PermissionAnswer::allowed();
                });
  s.start_ready();
  ASSERT_TRUE(s.recorder->wait_event("system", 1, 60s));
  const auto allowed = responses_to(s.folder.path(), "big_1");
  ASSERT_EQ(allowed.size(), 1u);
  EXPECT_EQ(allowed[0]["subtype"], "success");
  EXPECT_EQ(allowed[0]["response"]["behavior"], "allow");
  const auto refused = responses_to(s.folder.path(), "deep_1");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["subtype"], "error");
  EXPECT_NE(refused[0]["error"].get<std::string>().find("nested too deeply"), std::string::npos);
}
