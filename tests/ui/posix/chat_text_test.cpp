// The GTK stand-in counts characters; everything it answers is in UTF-16 code units.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "ui/chat_text.h"

using vellora::ui::ChatText;

TEST(ChatTextPositions, CharactersBeyondTheBmpCountTwoUnits) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Chat");
  ChatText chat(frame);
  // U+1F600 (two units), then "ab", a line break, U+00E9 (one unit), then U+1F4A9 and "z".
  chat.load({{"\xF0\x9F\x98\x80"
              "ab\n",
              "plain"}},
            "", false);
  chat.load({{"\xC3\xA9\xF0\x9F\x92\xA9z", "bold"}}, "", true);
  EXPECT_EQ(chat.length(), 2 + 2 + 1 + 1 + 2 + 1);
  EXPECT_EQ(chat.text(),
            "\xF0\x9F\x98\x80"
            "ab\n\xC3\xA9\xF0\x9F\x92\xA9z");

  struct Case {
    long from, to;
    long want_from, want_to;
  } cases[] = {
      {2, 4, 2, 4},  // "ab" after the first emoji
      {0, 2, 0, 2},  // the emoji itself
      {5, 6, 5, 6},  // the e-acute
      {6, 8, 6, 8},  // the second emoji
      {8, 9, 8, 9},  // "z"
      {1, 1, 0, 0},  // inside a surrogate pair: on the character
  };
  for (const auto& c : cases) {
    chat.set_selection(c.from, c.to);
    EXPECT_EQ(chat.selection(), (std::pair<long, long>(c.want_from, c.want_to))) << c.from << ".." << c.to;
  }
  EXPECT_EQ(chat.line_at(7), "\xC3\xA9\xF0\x9F\x92\xA9z");
  EXPECT_EQ(chat.line_at(1),
            "\xF0\x9F\x98\x80"
            "ab");

  // The caret stays where it was as text is appended.
  chat.set_caret(3);
  chat.load({{"more", "plain"}}, "", true);
  EXPECT_EQ(chat.selection(), (std::pair<long, long>(3, 3)));
  EXPECT_EQ(chat.length(), 13);

  chat.load({}, "", false);
  EXPECT_EQ(chat.length(), 0);
  frame->Destroy();
}
