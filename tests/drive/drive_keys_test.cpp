// The Self Drive keys and modes as the guide and the settings name them, and Self Drive's
// own section of the guide.
#include <gtest/gtest.h>

#include <algorithm>

#include "drive/drive_keys.h"
#include "drive/guide.h"
#include "drive/guide_lines.h"

using namespace vellora;
using namespace vellora::selfdrive;

TEST(DriveKeys, WrittenAsKeysAndSaidAsSentences) {
  struct Case {
    const char* spoken;
    const char* written;
  };
  const Case cases[] = {
      {"control, windows, shift, enter", "Control+Windows+Shift+Enter"},
      {"control, windows, shift, S", "Control+Windows+Shift+S"},
      {"control, windows, shift, q", "Control+Windows+Shift+q"},
      {"  alt ,page down", "Alt+Page down"},
      {"x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spoken);
    EXPECT_EQ(written_chord(c.spoken), c.written);
  }
  EXPECT_EQ(key_list(),
            "Control, windows, shift, enter carries on. Control, windows, shift, S skips the step. "
            "Control, windows, shift, Q stops the drive. Control, windows, shift, T takes over, to tell "
            "Claude what to do instead. Control, windows, shift, R repeats what was said.");
}

TEST(SelfDriveGuide, NamesTheKeysInOrderAndTheModesAsTheSettingsDo) {
  const std::string& text = guide();
  const auto lines = vellora::test::lines_of(text);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "SELF DRIVE: LETTING CLAUDE OPERATE AN APP");
  EXPECT_EQ(lines[0], GUIDE_TITLE);
  EXPECT_EQ(lines[1], "");
  EXPECT_NE(lines[2], "");
  // The key lines, in the order the guide explains them.
  std::size_t last = 0;
  for (const char* key : {"Enter", "S", "T", "R", "Q"}) {
    SCOPED_TRACE(key);
    const std::string start = std::string("- Control+Windows+Shift+") + key + ": ";
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
    ASSERT_NE(found, lines.end());
    const auto at = static_cast<std::size_t>(found - lines.begin());
    EXPECT_GT(at, last);
    last = at;
  }
  // Each key of the table is written from its spoken chord.
  for (const DriveKey& key : DRIVE_KEYS) {
    EXPECT_NE(text.find("- " + written_chord(key.spoken) + ": "), std::string::npos) << key.word;
  }
  for (const char* label :
       {"Ask me before every action", "Speak each step, ask only before anything permanent", "Unattended, never ask"}) {
    EXPECT_NE(text.find(std::string("- ") + label + ": "), std::string::npos) << label;
    EXPECT_NE(std::find(MODE_LABELS.begin(), MODE_LABELS.end(), label), MODE_LABELS.end()) << label;
  }
  const std::string flat = vellora::test::flat(text);
  for (const char* fact :
       {"\"Self Drive paused\"", "Continue, Take over and Stop drive", "rehearsal or a dry run", "silent drive",
        "\"A notification took the front\"", "Self Drive tab", "\"Let Claude drive apps when you ask it to\"",
        "\"When you do not say how, a drive runs as\"", "camera shutter"}) {
    EXPECT_NE(flat.find(fact), std::string::npos) << fact;
  }
  // The same text every time it is asked for.
  EXPECT_EQ(&guide(), &text);
}
