// The terminal for signing in by hand, through the Linux stand-in that records it.
#include <gtest/gtest.h>

#include "claude_code/claude_installer.h"
#include "platform/posix/claude_setup_record.h"

using namespace vellora;

TEST(Terminal, OpensTheCommandInTheFolderAndPassesOnARefusal) {
  platform::clear_opened_terminals();
  EXPECT_TRUE(open_claude_terminal());
  EXPECT_TRUE(open_claude_terminal("/work/project one", "claude /login"));
  auto opened = platform::opened_terminals();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].cwd, "");  // the system's choice
  EXPECT_EQ(opened[0].command, "claude");
  EXPECT_EQ(opened[1].cwd, "/work/project one");
  EXPECT_EQ(opened[1].command, "claude /login");

  platform::clear_opened_terminals(false);
  EXPECT_FALSE(open_claude_terminal("/x"));
  platform::clear_opened_terminals();
}
