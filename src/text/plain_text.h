// Plain text laid out for listening with a screen reader: titles in capitals on lines of
// their own, paragraphs and list items wrapped to lines of about 80 characters, and the
// continuation lines of a list item indented under its first word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellora {

// The widest line the layout makes, unless a single word is wider.
inline constexpr std::size_t PLAIN_TEXT_WIDTH = 80;

// `text` cut at spaces into lines of at most `width` characters, the first starting with
// `first` and the others with `rest`; each line ends with a line feed. A word wider than
// the room left stands on a line of its own.
std::string wrap_plain(std::string_view text, std::string_view first, std::string_view rest,
                       std::size_t width = PLAIN_TEXT_WIDTH);

// Builds one text block by block. A title has two blank lines before it (none at the very
// start) and one after; a paragraph, a list or a numbered list is set off from what comes
// before it by one blank line; the items of one list follow each other directly.
class PlainText {
 public:
  // A title line, written as given.
  PlainText& title(std::string_view text);
  // A paragraph.
  PlainText& paragraph(std::string_view text);
  // A list item, "- " and its text; `level` 1 is an item of a list inside the item before.
  PlainText& item(std::string_view text, int level = 0);
  // A numbered step, "1. " and its text, its continuation lines indented by three spaces.
  PlainText& step(int number, std::string_view text);
  // A whole section made elsewhere (its own title first), set off like a title.
  PlainText& section(std::string_view text);
  // The text so far, ending with one line feed.
  const std::string& text() const { return text_; }

 private:
  enum class Last { nothing, title, paragraph, item, step };
  void open_block(Last kind);

  std::string text_;
  Last last_ = Last::nothing;
};

}  // namespace vellora
