// Saved sessions read from real files in a temporary Claude Code configuration folder.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "agent_sdk/sessions.h"
#include "conversation/prompt.h"
#include "conversation/saved_sessions.h"
#include "conversation/session_files.h"
#include "platform/environment.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::utf8;

constexpr const char* ID_A = "11111111-1111-4111-8111-111111111111";
constexpr const char* ID_B = "22222222-2222-4222-8222-222222222222";
constexpr const char* ID_C = "33333333-3333-4333-8333-333333333333";
constexpr const char* ID_D = "44444444-4444-4444-8444-444444444444";

using SessionFiles = testing::SessionFilesFixture;

std::string user(const std::string& uuid, const char* parent, const json& content, const char* extra = "") {
  json record = {{"type", "user"}, {"uuid", uuid}, {"message", {{"role", "user"}, {"content", content}}}};
  record["parentUuid"] = parent ? json(parent) : json(nullptr);
  std::string text = record.dump();
  if (*extra) {
    text.insert(1, std::string(extra) + ",");
  }
  return text;
}

std::string assistant(const std::string& uuid, const char* parent, const std::string& text) {
  return json{{"type", "assistant"},
              {"uuid", uuid},
              {"parentUuid", parent},
              {"message", {{"role", "assistant"}, {"content", {{{"type", "text"}, {"text", text}}}}}}}
      .dump();
}

TEST(SessionFolderNames, EncodeLikeClaudeCode) {
  struct Case {
    std::string folder;
    std::string name;
  } cases[] = {
      {"/tmp/ccx/w/short.dir_x", "-tmp-ccx-w-short-dir-x"},
      {"C:\\Users\\me\\.claude", "C--Users-me--claude"},
      {"S:\\Loom", "S--Loom"},
      {"/home/caf\xC3\xA9/\xF0\x9F\x98\x80", "-home-caf----"},  // one code unit, then a surrogate pair
      // Checked against Claude Code 2.1.353, which named this folder's sessions so.
      {"/tmp/ccx/w/" + std::string(120, 'a') + "/b.c_d \xC3\xA9/" + std::string(100, 'z'),
       "-tmp-ccx-w-" + std::string(120, 'a') + "-b-c-d---" + std::string(60, 'z') + "-dwu125"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sdk::project_folder_name(c.folder), c.name) << c.folder;
  }
}

TEST_F(SessionFiles, ConfigFolderComesFromTheEnvironment) {
  EXPECT_EQ(sdk::claude_config_dir(), utf8(root_ / "config"));
}

TEST_F(SessionFiles, ListsNewestFirstWithTitlesFromStartAndEnd) {
  const fs::path dir = sessions_dir_of(project_);
  // A: long file whose title the user set late (it lies only in the tail).
  std::vector<std::string> long_session = {
      user("a-u1", nullptr, "<command-name>/init</command-name>"),
      user("a-u2", "a-u1", "caveat", "\"isMeta\":true"),
      user("a-u3", "a-u2", json::array({{{"type", "text"}, {"text", "  first real prompt  "}}})),
  };
  for (int i = 0; i < 40; ++i) {
    long_session.push_back(assistant("a-x" + std::to_string(i), "a-u3", std::string(8000, 'p')));
  }
  long_session.push_back(R"({"type":"custom-title","customTitle":"Old name"})");
  long_session.push_back(R"({"type":"custom-title","customTitle":"Renamed late"})");
  write_session(dir, ID_A, long_session, std::chrono::seconds(10));
  // B: newest, with Claude Code's summary.
  write_session(
      dir, ID_B,
      {R"({"type":"summary","summary":"Fixing the parser","leafUuid":"x"})", user("b-u1", nullptr, "parse it")});
  // C: oldest, only a prompt.
  write_session(dir, ID_C, {user("c-u1", nullptr, "hello there")}, std::chrono::seconds(3600));
  // Nothing to list these by, or not sessions at all.
  write_session(dir, ID_D, {R"({"type":"queue-operation","operation":"enqueue"})", "garbage {"});
  write_session(dir, "not-a-session", {user("n", nullptr, "x")});
  fs::create_directories(dir / (std::string(ID_C) + "-folder.jsonl"));

  const auto listing = list_recent_sessions(folder());
  ASSERT_EQ(listing.error, "");
  ASSERT_EQ(listing.sessions.size(), 3u);
  EXPECT_EQ(listing.sessions[0].session_id, ID_B);
  EXPECT_EQ(listing.sessions[0].summary, "Fixing the parser");
  EXPECT_EQ(listing.sessions[0].first_prompt, "parse it");
  EXPECT_EQ(listing.sessions[1].session_id, ID_A);
  EXPECT_EQ(listing.sessions[1].custom_title, "Renamed late");
  EXPECT_EQ(listing.sessions[1].first_prompt, "first real prompt");
  EXPECT_EQ(listing.sessions[2].session_id, ID_C);
  EXPECT_EQ(listing.sessions[2].first_prompt, "hello there");
  EXPECT_FALSE(listing.sessions[2].custom_title);
  EXPECT_GT(listing.sessions[0].last_modified, listing.sessions[1].last_modified);
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_LT(std::abs(now_ms - listing.sessions[0].last_modified), 60'000);

  const auto two = list_recent_sessions(folder(), 2);
  ASSERT_EQ(two.sessions.size(), 2u);
  EXPECT_EQ(two.sessions[1].session_id, ID_A);
}

TEST_F(SessionFiles, FolderWithoutSessionsListsNothing) {
  const auto listing = list_recent_sessions(utf8(root_ / "never-used"));
  EXPECT_EQ(listing.error, "");
  EXPECT_TRUE(listing.sessions.empty());
}

TEST_F(SessionFiles, LongFolderNamesFoundByTheirFirstPart) {
  // A folder whose encoded name passes 200 characters, stored under another version's hash.
  fs::path deep = root_;
  while (utf8(deep).size() < 215) {
    deep /= "segment_of_a_long_path";
  }
  fs::create_directories(deep);
  const std::string exact = sdk::project_folder_name(utf8(fs::canonical(deep)));
  ASSERT_GT(exact.size(), 200u);
  const fs::path dir = root_ / "config" / "projects" / (exact.substr(0, 200) + "-otherhash");
  fs::create_directories(dir);
  const fs::path file = write_session(dir, ID_A, {user("u", nullptr, "deep prompt")});
  std::error_code error;
  fs::directory_iterator probe(dir, error);
  if (error || fs::file_size(file, error) == 0 || error) {
    GTEST_SKIP() << "this system's file functions do not reach a path of " << utf8(file).size() << " characters";
  }
  const auto listing = list_recent_sessions(utf8(deep));
  ASSERT_EQ(listing.sessions.size(), 1u);
  EXPECT_EQ(listing.sessions[0].first_prompt, "deep prompt");
}

TEST_F(SessionFiles, ReadsTheLatestBranchOfTheConversation) {
  const fs::path dir = sessions_dir_of(project_);
  write_session(dir, ID_A,
                {
                    R"({"type":"queue-operation","operation":"enqueue","content":"q"})",
                    user("u1", nullptr, "first question"),
                    R"({"type":"attachment","uuid":"att1","parentUuid":"u1","attachment":{"type":"environment"}})",
                    assistant("a1", "att1", "first answer"),
                    user("meta", "a1", "<system-reminder>", "\"isMeta\":true"),
                    user("u2", "meta", "abandoned question"),
                    assistant("a2", "u2", "abandoned answer"),
                    user("side", "a1", "subagent task", "\"isSidechain\":true"),
                    user("u3", "a1", "rewound question"),
                    "{this line is broken",
                    assistant("a3", "u3", "final answer"),
                    R"({"type":"last-prompt","lastPrompt":"rewound question","leafUuid":"a3"})",
                });
  const auto reading = sdk::get_session_messages(ID_A, folder());
  ASSERT_EQ(reading.error, "");
  std::vector<std::string> uuids;
  for (const auto& message : reading.messages) {
    uuids.push_back(message.uuid);
  }
  EXPECT_EQ(uuids, (std::vector<std::string>{"u1", "a1", "u3", "a3"}));
  EXPECT_EQ(reading.messages[0].type, "user");
  EXPECT_EQ(reading.messages[0].session_id, ID_A);
  EXPECT_EQ(std::get<sdk::TextBlock>(reading.messages[3].content.at(0)).text, "final answer");

  const History history = load_history(ID_A, folder());
  ASSERT_EQ(history.error, "");
  const std::vector<SpeakerLine> lines = {
      {"You", "first question"}, {"Claude", "first answer"}, {"You", "rewound question"}, {"Claude", "final answer"}};
  EXPECT_EQ(history.lines, lines);
  EXPECT_EQ(history.points, (std::vector<PromptPoint>{{"u1", "first question"}, {"u3", "rewound question"}}));
}

TEST_F(SessionFiles, LoadsAnUnbrokenChainAsTheWindowShowsIt) {
  const fs::path dir = sessions_dir_of(project_);
  const json blocks = json::array({{{"type", "thinking"}, {"thinking", " weighing it "}},
                                   {{"type", "text"}, {"text", "Let me look."}},
                                   {{"type", "tool_use"}, {"id", "t1"}, {"name", "Read"}, {"input", {{"f", "x"}}}}});
  const json result = json::array(
      {{{"type", "tool_result"}, {"tool_use_id", "t1"}, {"content", "  no such file \n"}, {"is_error", true}}});
  write_session(
      dir, ID_A,
      {
          user("u1", nullptr, voice::wrap("  read x  ")),
          json{{"type", "assistant"},
               {"uuid", "a1"},
               {"parentUuid", "u1"},
               {"message", {{"role", "assistant"}, {"content", blocks}}}}
              .dump(),
          user("r1", "a1", result),
          user("u2", "r1", json::array({{{"type", "text"}, {"text", "one"}}, {{"type", "text"}, {"text", "two"}}})),
      });
  const History history = load_history(ID_A, folder());
  ASSERT_EQ(history.error, "");
  const std::vector<SpeakerLine> lines = {{"You", "read x"},
                                          {"Claude (thinking)", "weighing it"},
                                          {"Claude", "Let me look."},
                                          {"Claude (tool)", "Requesting Read tool."},
                                          {"Tool result", "(error)   no such file"},
                                          {"You", "one"},
                                          {"You", "two"}};
  EXPECT_EQ(history.lines, lines);
  EXPECT_EQ(history.points, (std::vector<PromptPoint>{{"u1", voice::wrap("  read x  ")}, {"u2", "one\n\ntwo"}}));
}

TEST_F(SessionFiles, SurvivesLostRecordsBadBytesAndCompaction) {
  const fs::path dir = sessions_dir_of(project_);
  write_session(
      dir, ID_B,
      {
          user("u1", nullptr, "before compaction"),
          assistant("a1", "u1", "old answer"),
          // A compaction: a new chain that names the message it continues.
          R"({"type":"system","subtype":"compact_boundary","uuid":"cb","parentUuid":null,"logicalParentUuid":"a1"})",
          user("sum", "cb", "This session is being continued...", "\"isCompactSummary\":true"),
          R"({"type":"user","uuid":"u2","parentUuid":"sum","message":{"role":"user","content":"caf)"
          "\xE9"
          R"( latin-1 byte"}})",
          "{\"type\":\"assistant\",\"uuid\":\"lost\",\"parentUuid\":\"u2\",\"message\":",  // cut short
          assistant("a2", "lost", "answer after a lost record"),
          "\xFF\xFE not json at all",
          "",
      });
  const auto reading = sdk::get_session_messages(ID_B, folder());
  ASSERT_EQ(reading.error, "");
  std::vector<std::string> uuids;
  for (const auto& message : reading.messages) {
    uuids.push_back(message.uuid);
  }
  EXPECT_EQ(uuids, (std::vector<std::string>{"u1", "a1", "u2", "a2"}));
  EXPECT_EQ(reading.messages[2].text, "caf\xEF\xBF\xBD latin-1 byte");
}

TEST_F(SessionFiles, RefusesIdsThatAreNotSessionIds) {
  const fs::path dir = sessions_dir_of(project_);
  write_session(dir, ID_A, {user("u1", nullptr, "x")});
  // A file a crafted id could reach from the sessions folder.
  std::ofstream(root_ / "config" / "projects" / "secret.jsonl") << user("s", nullptr, "secret") << '\n';
  for (const std::string& id : std::vector<std::string>{
           "", "../secret", "..\\secret", "11111111-1111-4111-8111-11111111111/", std::string(ID_A) + ".jsonl",
           "11111111-1111-4111-8111-1111111111111", "zzzzzzzz-1111-4111-8111-111111111111"}) {
    const auto reading = sdk::get_session_messages(id, folder());
    EXPECT_EQ(reading.error, "not a valid conversation id") << id;
    EXPECT_TRUE(reading.messages.empty());
    EXPECT_EQ(load_history(id, folder()).error, "not a valid conversation id");
  }
  const auto missing = sdk::get_session_messages(ID_C, folder());
  EXPECT_NE(missing.error.find("no saved conversation"), std::string::npos);
}

}  // namespace
}  // namespace vellora
