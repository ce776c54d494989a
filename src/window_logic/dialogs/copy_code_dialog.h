// The code items of a reply offered for copying (fenced blocks and inline spans), and how
// each is named in the picker so two candidates can be told apart when read aloud.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::copy_code {

// The longest first line a row shows before it is cut with "...".
inline constexpr std::size_t ROW_CHARS = 70;

// One item: the code alone (no backticks, fences, label or end line), and whether it is a
// fenced block rather than an inline span.
struct CodeItem {
  std::string text;
  bool block = false;
  bool operator==(const CodeItem&) const = default;
};

// The text's lines, blank ones included; a line break at the very end opens no new line.
std::vector<std::string_view> lines_of(std::string_view text);

// The picker's row for an item: "Code block, 3 lines: {first}" or "Command: {first}",
// where {first} is the first line with text, trimmed and cut after ROW_CHARS characters.
std::string describe(const CodeItem& item);

}  // namespace vellora::copy_code
