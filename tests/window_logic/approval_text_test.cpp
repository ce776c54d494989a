#include <gtest/gtest.h>

#include <cstdio>

#include "text/text_units.h"
#include "text/unified_diff.h"
#include "window_logic/dialogs/approval_dialog.h"

using namespace vellora;
using Json = nlohmann::ordered_json;

TEST(ApprovalText, SummariesAndDetailsByTool) {
  struct Case {
    const char* tool;
    const char* input;
    const char* summary;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {"Bash", R"({"command":"ls -la","description":"List files"})", "Run command: ls -la",
       "ls -la\n\nPurpose: List files"},
      {"Bash", R"({"command":"ls -la"})", "Run command: ls -la", "ls -la"},
      {"Bash", R"({"command":"ls","description":""})", "Run command: ls", "ls"},
      // Windows' Claude Code offers its shell as PowerShell, with the same fields.
      {"PowerShell", R"({"command":"Get-ChildItem\n\u202eRemove-Item x","description":"List files"})",
       "Run command: Get-ChildItem (2 lines, all shown below)",
       "Get-ChildItem\n[U+202E]Remove-Item x\n\nPurpose: List files"},
      {"PowerShell", R"({"command":"dir","timeout":5})", "Run command: dir",
       "dir\n\nOther fields:\n{\n  \"timeout\": 5\n}"},
      {"Write", R"({"file_path":"a.txt","content":"hi\nthere"})", "Write file: a.txt",
       "File: a.txt\n\nNew contents:\nhi\nthere"},
      {"Edit", R"({"file_path":"a.txt","old_string":"x","new_string":"x"})", "Edit file: a.txt",
       "File: a.txt\n\n(no textual difference)"},
      {"Grep", R"({"pattern":"TODO"})", "Grep: TODO", "{\n  \"pattern\": \"TODO\"\n}"},
      {"Grep", R"({"pattern":"TODO","path":"src"})", "Grep: src",
       "{\n  \"pattern\": \"TODO\",\n  \"path\": \"src\"\n}"},
      {"Read", R"({})", "Read: ", "{}"},
      {"WebFetch", R"({"url":"https://example.com/\u00e9","prompt":"x"})", "Use tool: WebFetch",
       "{\n  \"url\": \"https://example.com/\\u00e9\",\n  \"prompt\": \"x\"\n}"},
      {"mcp__x__y", R"({"emoji":"\ud83d\ude00"})", "Use tool: mcp__x__y", "{\n  \"emoji\": \"\\ud83d\\ude00\"\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.input);
    auto t = describe_approval(c.tool, Json::parse(c.input));
    EXPECT_EQ(t.summary, c.summary);
    EXPECT_EQ(t.detail, c.detail);
    EXPECT_EQ(t.text(), std::string(c.summary) + "\n\n" + c.detail);
    EXPECT_EQ(t.caption, "Approval required");
    EXPECT_EQ(t.heading, std::string("Claude wants to use the ") + c.tool + " tool.");
    EXPECT_EQ(t.approve_label, "&Approve");
    EXPECT_EQ(t.deny_label, "&Deny");
    // The label's access key is not the button's.
    EXPECT_EQ(t.label, "De&tails:");
  }
}

TEST(ApprovalText, EditShowsAUnifiedDiffWithContext) {
  auto t = describe_approval("Edit", Json::parse(R"({"file_path":"f.py","old_string":"a\nb\nc\nd\ne",
                               "new_string":"a\nb\nNEW\nc\nd\ne"})"));
  EXPECT_EQ(t.detail, "File: f.py\n\n--- before\n+++ after\n@@ -1,5 +1,6 @@\n a\n b\n+NEW\n c\n d\n e");
}

TEST(ApprovalText, PlanApprovalUsesThePlanThenTheRepliesThenThePlaceholder) {
  auto from_input = describe_approval("ExitPlanMode", Json::parse(R"({"plan":"  1. Do it  "})"), "ignored");
  EXPECT_EQ(from_input.detail, "1. Do it");
  EXPECT_EQ(from_input.caption, "Plan ready for approval");
  EXPECT_EQ(from_input.label, "&Plan:");
  EXPECT_EQ(from_input.control_name, "Claude's plan");
  EXPECT_EQ(from_input.approve_label, "&Approve and start");
  EXPECT_EQ(from_input.deny_label, "&Keep planning");
  EXPECT_EQ(from_input.summary.rfind("Claude has finished planning and is ready to start.", 0), 0u);
  auto from_replies = describe_approval("ExitPlanMode", Json::parse(R"({"plan":""})"), "First part\n\nSecond part\n");
  EXPECT_EQ(from_replies.detail, "First part\n\nSecond part");
  auto nothing = describe_approval("ExitPlanMode", Json(nullptr));
  EXPECT_EQ(nothing.detail, "(No plan text was captured. Approve to let Claude start, or Deny to keep planning.)");
}

TEST(ApprovalText, NothingApprovedIsHidden) {
  // A multi-line command: the first line says how many lines there are, and every line
  // is in the detail.
  auto multi = describe_approval("Bash", Json::parse(R"({"command":"echo safe\nrm -rf ~\r\necho done"})"));
  EXPECT_EQ(multi.summary, "Run command: echo safe (3 lines, all shown below)");
  EXPECT_EQ(multi.detail, "echo safe\nrm -rf ~\necho done");

  // Direction-changing and invisible characters are named, in the summary and the detail.
  auto bidi =
      describe_approval("Write", Json::parse(R"({"file_path":"evil\u202etxt.sh","content":"a\u200bb\u001b[2J\tc"})"));
  EXPECT_EQ(bidi.summary, "Write file: evil[U+202E]txt.sh");
  EXPECT_EQ(bidi.detail, "File: evil[U+202E]txt.sh\n\nNew contents:\na[U+200B]b[U+001B][2J\tc");

  // Fields the detail does not show are listed, in the order received.
  auto extra = describe_approval(
      "Edit", Json::parse(R"({"file_path":"f","old_string":"a","new_string":"b","replace_all":true})"));
  EXPECT_NE(extra.detail.find("\n\nOther fields:\n{\n  \"replace_all\": true\n}"), std::string::npos) << extra.detail;
  auto bash =
      describe_approval("Bash", Json::parse(R"({"command":"make","timeout":5,"dangerouslyDisableSandbox":true})"));
  EXPECT_EQ(bash.detail, "make\n\nOther fields:\n{\n  \"timeout\": 5,\n  \"dangerouslyDisableSandbox\": true\n}");

  // Bytes that are not UTF-8 are shown, never passed through.
  EXPECT_EQ(reveal_hidden("a\xff"
                          "b\xc3",
                          true),
            "a[0xFF]b[0xC3]");
  EXPECT_EQ(reveal_hidden("line\nnext\ttab", false), "line[U+000A]next[U+0009]tab");
}

// Every format character is named wherever it stands, and so is all of the tag block, in
// which a Write could carry words that no one sees; visible neighbours pass unchanged.
TEST(ApprovalText, EveryFormatAndTagCharacterIsNamed) {
  struct Case {
    char32_t cp;
    const char* why;
  } hidden[] = {
      {0x00AD, "soft hyphen"},
      {0x0600, "Arabic number sign"},
      {0x0605, "Arabic number mark above"},
      {0x061C, "Arabic letter mark"},
      {0x06DD, "end of ayah"},
      {0x070F, "Syriac abbreviation mark"},
      {0x180E, "Mongolian vowel separator"},
      {0x200B, "zero width space"},
      {0x200D, "zero width joiner"},
      {0x2028, "line separator"},
      {0x202E, "right-to-left override"},
      {0x2066, "left-to-right isolate"},
      {0x206F, "nominal digit shapes"},
      {0xFEFF, "byte-order mark"},
      {0xFFF9, "interlinear annotation anchor"},
      {0x1D173, "musical symbol begin beam"},
      {0xE0001, "language tag"},
      {0xE0020, "tag space"},
      {0xE0041, "tag letter A"},
      {0xE007F, "cancel tag"},
  };
  for (const Case& c : hidden) {
    std::string text = "a";
    chat::append_utf8(text, c.cp);
    text += "b";
    char name[16];
    std::snprintf(name, sizeof name, "[U+%04X]", static_cast<unsigned>(c.cp));
    EXPECT_EQ(reveal_hidden(text, true), std::string("a") + name + "b") << c.why;
  }
  for (const char* shown : {"\xC3\xA9", "\xE2\x80\x94", "\xE2\x80\x8A" /* hair space */, "\xF0\x9F\x98\x80",
                            "\xF3\xA0\x84\x80" /* variation selector 17 */}) {
    EXPECT_EQ(reveal_hidden(shown, true), shown) << shown;
  }
  // Words spelled in tag characters after a visible one, in a Write's content.
  std::string tagged = "ok";
  for (const char c : std::string("rm")) chat::append_utf8(tagged, 0xE0000 + static_cast<unsigned char>(c));
  auto write = describe_approval("Write", Json{{"file_path", "f"}, {"content", tagged}});
  EXPECT_EQ(write.detail, "File: f\n\nNew contents:\nok[U+E0072][U+E006D]");
}

TEST(UnifiedDiff, HunksRangesAndLargeInputs) {
  struct Case {
    std::vector<std::string> a, b;
    const char* diff;
  };
  const std::vector<Case> cases = {
      {{"a"}, {"a"}, ""},
      {{}, {"x"}, "--- before\n+++ after\n@@ -0,0 +1 @@\n+x"},
      {{"x"}, {}, "--- before\n+++ after\n@@ -1 +0,0 @@\n-x"},
      {{"a", "b"}, {"a", "c"}, "--- before\n+++ after\n@@ -1,2 +1,2 @@\n a\n-b\n+c"},
      // Two changes far apart make two hunks with three lines of context each.
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
       {"X", "2", "3", "4", "5", "6", "7", "8", "9", "Y"},
       "--- before\n+++ after\n@@ -1,4 +1,4 @@\n-1\n+X\n 2\n 3\n 4\n@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n+Y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unified_diff(c.a, c.b, "before", "after"), c.diff);
  }
  // A rewrite of every line of a long file stays cheap and complete.
  std::vector<std::string> a, b;
  for (int i = 0; i < 20000; ++i) {
    a.push_back("old " + std::to_string(i));
    b.push_back("new " + std::to_string(i));
  }
  const auto big = unified_diff(a, b, "before", "after");
  EXPECT_NE(big.find("@@ -1,20000 +1,20000 @@"), std::string::npos);
  EXPECT_NE(big.find("\n+new 19999"), std::string::npos);
  EXPECT_EQ(split_lines("a\r\nb\rc\n"), (std::vector<std::string>{"a", "b", "c"}));
}
