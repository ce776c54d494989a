// One conversation message as styled runs: the text the conversation view shows and the
// screen reader speaks, with its links, code items and list items at rich edit
// positions (UTF-16 code units). `render` reads the markdown Claude writes;
// `render_plain` shows a message exactly as written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::chat {

// A rich edit position: a count of UTF-16 code units.
using Position = std::int64_t;

// Style tags.
inline constexpr std::string_view PLAIN = "plain";
inline constexpr std::string_view BOLD = "bold";
inline constexpr std::string_view ITALIC = "italic";
inline constexpr std::string_view CODE = "code";
inline constexpr std::string_view SPEAKER_LINE_PREFIX = "line:";

inline constexpr std::string_view BULLET = "\xE2\x80\xA2";  // U+2022
inline constexpr std::string_view BLOCK_END = "End of code";
inline constexpr std::array<std::string_view, 3> LINK_SCHEMES = {"http://", "https://", "mailto:"};

// A table's cells are each written after their column's header. The first data row
// repeats the header whole; later rows repeat at most this many code points of it.
inline constexpr std::size_t HEADER_REPEAT_LIMIT = 40;
// The header text repeated before cells in one message, in bytes, is at most the message's
// own length or this, whichever is more; cells past that are written alone, in order.
inline constexpr std::size_t HEADER_BUDGET_FLOOR = 64 * 1024;

struct Run {
  std::string text;
  std::string style;
  bool operator==(const Run&) const = default;
};

// A link: its range in the rendered text (end exclusive), its address as written and
// its shown text.
struct Link {
  Position start = 0;
  Position end = 0;
  std::string url;
  std::string text;
  bool operator==(const Link&) const = default;
};

// A code item: a fenced block (from its label line to its end line) or an inline span
// (its shown text); `text` is the code alone.
struct Code {
  Position start = 0;
  Position end = 0;
  std::string text;
  bool block = false;
  bool operator==(const Code&) const = default;
};

// A list item, from its bullet or number to the end of its line; `first` when it starts
// a list.
struct Item {
  Position start = 0;
  Position end = 0;
  std::string text;
  bool first = false;
  bool operator==(const Item&) const = default;
};

struct Rendered {
  std::vector<Run> runs;
  std::vector<Link> links;
  std::vector<Code> code;
  std::vector<Item> items;
  Position length = 0;

  // Appends `text` in `style`, extending the last run when it has the same style; an
  // empty text is ignored.
  void write(std::string_view text, std::string_view style = PLAIN);
  // The runs' texts joined.
  std::string text() const;
  // The text between two positions.
  std::string between(Position start, Position end) const;
};

// Length of `text` in rich edit positions (UTF-16 code units).
std::size_t units(std::string_view text);

// The style tag of a bold speaker line in `tone`'s colour.
std::string speaker_line(std::string_view tone);

// The line that opens a code block of `lines` lines.
std::string block_label(std::size_t lines);

// Whether the view may open `url`: it begins with one of LINK_SCHEMES.
bool has_link_scheme(std::string_view url);

// The message exactly as written (line ends and control characters cleaned) as one run.
Rendered render_plain(std::string_view text);

// The message's markdown rendered.
Rendered render(std::string_view text);

}  // namespace vellora::chat
