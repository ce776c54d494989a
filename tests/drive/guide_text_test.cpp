// The user guide's text: its sections in order with their blank lines, its form (short
// lines, plain characters, list indentation), the defaults it quotes and the keys it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/guide.h"
#include "drive/guide_lines.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "window_logic/dialogs/user_guide_dialog.h"

using namespace vellora;
using vellora::test::is_title;
using vellora::test::lines_of;

namespace {

const std::vector<std::string> TITLES = {
    "VELLORA USER GUIDE",
    "GETTING STARTED (ONBOARDING)",
    "THE MAIN WINDOW",
    "INSERTING A FILE",
    "COPYING CODE AND COMMANDS",
    "BACKGROUND TASKS",
    "UNDOING CLAUDE'S FILE CHANGES",
    "SELF DRIVE: LETTING CLAUDE OPERATE AN APP",
    "PROJECTS MENU",
    "SESSIONS MENU",
    "CLAUDE MENU",
    "TOOLS MENU",
    "HELP MENU",
    "TYPING TERMINAL COMMANDS",
    "A NOTE ON WORKING REMOTELY AND ON OTHER MACHINES",
};

// The text of the section with this title, from its title line to the next title.
std::string section(const std::string& title) {
  const std::string& text = guide_text();
  const std::size_t start = text.find(title + "\n");
  if (start == std::string::npos) return {};
  std::size_t end = text.size();
  for (const std::string& other : TITLES) {
    const std::size_t at = text.find("\n" + other + "\n", start + title.size());
    if (at != std::string::npos && at < end) end = at;
  }
  std::string found = text.substr(start, end - start);
  while (!found.empty() && found.back() == '\n') found.pop_back();
  return found;
}

class GuideWithSavedSettings : public vellora::testing::WorkingFolderTest {};

}  // namespace

// First in this file: in a program that runs every case in one process, the guide is then
// built after the user's own times were saved.
TEST_F(GuideWithSavedSettings, QuotesTheDefaultsNotTheUsersTimes) {
  save_setting("voice_mic_quiet_after", 8);
  save_setting("voice_mic_wait_for_speech", 15);
  save_setting("voice_assistant_fresh_after", 120);
  save_setting("voice_model", "small.en");
  const std::string tools = section("TOOLS MENU");
  ASSERT_FALSE(tools.empty());
  const std::string flat = vellora::test::flat(tools);
  for (const char* stated :
       {"closes 3 seconds after you stop talking", "or 5 seconds after it opens", "after 30 minutes of quiet",
        "about 140 megabytes", "about 350 megabytes", "a soft tick every 2 seconds", "one of the 28 natural voices"}) {
    EXPECT_NE(flat.find(stated), std::string::npos) << stated;
  }
  for (const char* saved : {" 8 seconds", " 15 seconds", "120 minutes", "2 hours", "480"}) {
    EXPECT_EQ(flat.find(saved), std::string::npos) << saved;
  }
}

TEST(GuideText, SectionsInOrderEachSetOffByBlankLines) {
  const auto lines = lines_of(guide_text());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "VELLORA USER GUIDE");
  EXPECT_NE(lines.back(), "");
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!is_title(lines[i])) continue;
    titles.push_back(lines[i]);
    SCOPED_TRACE(lines[i]);
    ASSERT_LT(i + 2, lines.size());
    EXPECT_EQ(lines[i + 1], "");
    EXPECT_NE(lines[i + 2], "");
    if (i == 0) continue;
    ASSERT_GE(i, 3u);
    EXPECT_EQ(lines[i - 1], "");
    EXPECT_EQ(lines[i - 2], "");
    EXPECT_NE(lines[i - 3], "");
  }
  EXPECT_EQ(titles, TITLES);
  // Nowhere else are there two blank lines together.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    if (lines[i].empty() && lines[i - 1].empty()) {
      EXPECT_TRUE(is_title(lines[i + 1])) << "line " << i + 1;
    }
  }
}

TEST(GuideText, SelfDriveSectionIsItsOwnGuideWholeBetweenTheUndoAndProjectsSections) {
  const std::string& text = guide_text();
  const std::size_t undo = text.find("UNDOING CLAUDE'S FILE CHANGES");
  const std::size_t drive = text.find("SELF DRIVE: LETTING CLAUDE OPERATE AN APP");
  const std::size_t projects = text.find("PROJECTS MENU");
  ASSERT_NE(drive, std::string::npos);
  EXPECT_LT(undo, drive);
  EXPECT_LT(drive, projects);
  EXPECT_EQ(section("SELF DRIVE: LETTING CLAUDE OPERATE AN APP") + "\n", selfdrive::guide());
}

TEST(GuideText, PlainCharactersAndShortLines) {
  struct Text {
    const char* name;
    const std::string& text;
  };
  const Text texts[] = {{"user guide", guide_text()}, {"Self Drive guide", selfdrive::guide()}};
  for (const Text& t : texts) {
    SCOPED_TRACE(t.name);
    // No long or short dash, nor any other dash-like character.
    for (const char* dash : {"\u2013", "\u2014", "\u2012", "\u2015", "\u2212", "--"}) {
      EXPECT_EQ(t.text.find(dash), std::string::npos) << dash;
    }
    const auto lines = lines_of(t.text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + line);
      for (char c : line) {
        // Printable ASCII only: no tabs, no typographic quotes, no symbols read as noise.
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << static_cast<int>(static_cast<unsigned char>(c));
      }
      EXPECT_LE(line.size(), 80u);
      if (!line.empty()) {
        EXPECT_NE(line.back(), ' ');
      }
    }
  }
}

TEST(GuideText, ListAndStepContinuationsAreIndentedUnderTheirItem) {
  for (const std::string* text : {&guide_text(), &selfdrive::guide()}) {
    const auto lines = lines_of(*text);
    std::string indent;  // the continuation indent of the item being read, or none
    bool in_item = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + line);
      if (line.empty()) {
        in_item = false;
        continue;
      }
      const std::size_t lead = line.find_first_not_of(' ');
      if (line.compare(lead, 2, "- ") == 0) {
        EXPECT_EQ(lead % 2, 0u);
        indent.assign(lead + 2, ' ');
        in_item = true;
      } else if (lead == 0 && line.size() > 3 && line[0] >= '1' && line[0] <= '9' && line.compare(1, 2, ". ") == 0) {
        indent = "   ";
        in_item = true;
      } else if (lead > 0) {
        ASSERT_TRUE(in_item) << "an indented line outside a list";
        EXPECT_EQ(lead, indent.size());
      } else {
        EXPECT_FALSE(in_item) << "a paragraph line directly under a list item";
      }
    }
  }
}

TEST(GuideText, OnboardingHasFourNumberedSteps) {
  const auto lines = lines_of(section("GETTING STARTED (ONBOARDING)"));
  std::vector<std::string> steps;
  for (const std::string& line : lines) {
    if (line.size() > 2 && line[0] >= '0' && line[0] <= '9' && line[1] == '.') steps.push_back(line.substr(0, 2));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"1.", "2.", "3.", "4."}));
}

TEST(GuideText, EachSectionStatesItsKeysAndNames) {
  struct Fact {
    const char* title;
    std::vector<const char*> phrases;
  };
  const std::vector<Fact> facts = {
      {"VELLORA USER GUIDE", {"Ctrl+Shift+S", "Ctrl+E", "Ctrl+R", "\"Speak each reply aloud\""}},
      {"GETTING STARTED (ONBOARDING)",
       {"ClaudeProjects", "Quick access", "\"The website showed a code\"", "\"The browser did not open\"", "npm",
        "winget", "Check for Claude Code updates", "Project Launcher", "Voice Assistant"}},
      {"THE MAIN WINDOW",
       {"NVDA+End", "Insert+Page Down", "Narrator key and backslash", "\"End of code\"", "Shift+Enter", "Ctrl+Shift+I",
        "Ctrl+Shift+Y", "Ctrl+Shift+L", "Ctrl+F", "F3", "Shift+F3", "Ctrl+.", "Ctrl+Shift+T", "Ctrl+Shift+B",
        "Ctrl+Shift+Z", "F12", "Escape", "Shift+H"}},
      {"INSERTING A FILE", {"Ctrl+Shift+I", "Browse other folders", "@"}},
      {"COPYING CODE AND COMMANDS", {"Ctrl+Shift+Y", "Ctrl+C"}},
      {"BACKGROUND TASKS", {"Ctrl+Shift+T", "Ctrl+Shift+B", "View output", "Stop task", "8 kilobytes"}},
      {"UNDOING CLAUDE'S FILE CHANGES", {"Ctrl+Shift+Z", "Undo the changes", "Cancel"}},
      {"PROJECTS MENU",
       {"Ctrl+Shift+A", "Vellora Assistant", "CLAUDE.md", "Create new project (Ctrl+Shift+N)", "Open folder as project",
        "Set projects folder", "Open projects folder in File Explorer"}},
      {"SESSIONS MENU",
       {"New conversation (Ctrl+N)", "Continue last conversation (Ctrl+Shift+C)", "Resume a conversation",
        "Remote Control this conversation (Ctrl+Shift+R)", "/rc", "/remote-control", "Insert a file (Ctrl+Shift+I)",
        "Copy code from Claude's reply (Ctrl+Shift+Y)", "Open a link from Claude's reply (Ctrl+Shift+L)",
        "Background tasks (Ctrl+Shift+T)", "Undo Claude's file changes (Ctrl+Shift+Z)",
        "Find in the conversation (Ctrl+F)", "Find next (F3)", "Find previous (Shift+F3)", "Exit (Alt+F4)",
        "\"You, remotely\"", "\"Remote Control on\""}},
      {"CLAUDE MENU",
       {"Check for Claude Code updates",
        "Claude Code installation report",
        "Account info",
        "Log in or change account",
        "\"Use a terminal instead\"",
        "Read the status bar (Ctrl+Shift+U)",
        "Usage (Ctrl+U)",
        "Open usage page in browser",
        "Stop what Claude is doing (Ctrl+.)",
        "\"Claude is working. Press Enter to stop.\"",
        "Send the running command to the background (Ctrl+Shift+B)",
        "Manual",
        "Accept edits",
        "Plan",
        "Auto",
        "Bypass permissions",
        "Don't ask",
        "Ctrl+P",
        "Ctrl+Shift+P",
        "Extra high",
        "Haiku"}},
      {"TOOLS MENU",
       {"\"Speak into the Vellora window that is in front\"", "Control+Windows+Shift+Y", "Control+Windows+Shift+N",
        "Control+Windows+Shift+A", "\"Vellora: Project Launcher on\"", "Windows+B", "App settings (Ctrl+Comma)",
        "General, Audio cues, Self Drive, Phone, Voice, Advanced screen reader and Troubleshooting", "Ctrl+Tab",
        "Ctrl+Shift+Tab", "(Ctrl+Shift+F)", "(Ctrl+Shift+S)", "(Ctrl+B)", "Follow Windows", "Play sample"}},
      {"HELP MENU",
       {"User guide (F1)", "Check for Vellora updates (F12)", "Install now", "Skip this version", "Later",
        "Support this app", "About"}},
      {"TYPING TERMINAL COMMANDS", {"/compact", "/clear", "/model", "/config", "/permissions", "/usage"}},
      {"A NOTE ON WORKING REMOTELY AND ON OTHER MACHINES", {"SSH"}},
  };
  for (const Fact& fact : facts) {
    SCOPED_TRACE(fact.title);
    const std::string text = vellora::test::flat(section(fact.title));
    ASSERT_FALSE(text.empty());
    for (const char* phrase : fact.phrases) {
      EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
    }
  }
}

TEST(GuideText, KeysAreWrittenAsTheMenusWriteThem) {
  const std::string text = vellora::test::flat(guide_text());
  // "Control+" only in the chords held with Windows and Shift; no other spelling of a key.
  const std::string chord = "Control+Windows+Shift+";
  for (std::size_t at = text.find("Control+"); at != std::string::npos; at = text.find("Control+", at + 1)) {
    EXPECT_EQ(text.compare(at, chord.size(), chord), 0) << text.substr(at, 30);
  }
  for (const char* wrong : {"Ctrl-", "Control-", "Ctrl +", "ctrl+", "CTRL+", "Alt-F4", "Control Shift", "Win+"}) {
    EXPECT_EQ(text.find(wrong), std::string::npos) << wrong;
  }
  // The same text every time it is asked for.
  EXPECT_EQ(&guide_text(), &guide_text());
}
