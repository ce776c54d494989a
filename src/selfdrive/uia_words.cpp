#include "selfdrive/uia_words.h"

#include <algorithm>
#include <array>
#include <utility>

#include "text/text_units.h"

namespace vellora::selfdrive {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 34> CONTROL_TYPES{{
    {50000, "button"},     {50002, "checkbox"},     {50003, "combo box"},    {50004, "edit"},    {50005, "link"},
    {50006, "image"},      {50007, "list item"},    {50008, "list"},         {50009, "menu"},    {50010, "menu bar"},
    {50011, "menu item"},  {50012, "progress bar"}, {50013, "radio button"}, {50015, "slider"},  {50016, "spinner"},
    {50017, "status bar"}, {50018, "tab"},          {50019, "tab item"},     {50020, "text"},    {50021, "toolbar"},
    {50023, "tree"},       {50024, "tree item"},    {50025, "custom"},       {50026, "group"},   {50028, "data grid"},
    {50029, "data item"},  {50030, "document"},     {50031, "split button"}, {50032, "window"},  {50033, "pane"},
    {50034, "header"},     {50036, "table"},        {50037, "title bar"},    {50040, "app bar"},
}};

constexpr std::array<int, 15> ACTIONABLE{50000, 50002, 50003, 50004, 50005, 50007, 50011, 50013,
                                         50015, 50016, 50018, 50019, 50024, 50029, 50031};

bool line_break(char32_t c) {
  return c == U'\r' || c == U'\n' || c == U'\v' || c == U'\f' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

bool whitespace(char32_t c) {
  return c == U' ' || c == U'\t' || line_break(c) || c == 0x1F || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Full case folding of one character for the scripts a window's words are mostly in:
// Latin, Greek and Cyrillic.
void fold_into(std::u32string& out, char32_t c) {
  if (c >= U'A' && c <= U'Z') {
    out += c + 0x20;
  } else if (c == 0xDF) {
    out += U"ss";
  } else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
    out += c + 0x20;
  } else if (c == 0x130) {
    out += U"i\u0307";
  } else if (c == 0x178) {
    out += 0xFF;
  } else if (c == 0x17F) {
    out += U's';
  } else if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    out += c | 1;
  } else if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    out += (c % 2 == 1) ? c + 1 : c;
  } else if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) {
    out += c + 0x20;
  } else if (c == 0x3C2) {
    out += 0x3C3;
  } else if (c >= 0x410 && c <= 0x42F) {
    out += c + 0x20;
  } else if (c >= 0x400 && c <= 0x40F) {
    out += c + 0x50;
  } else {
    out += c;
  }
}

}  // namespace

std::string role_word_or(int control_type, std::string_view fallback) {
  for (const auto& [id, word] : CONTROL_TYPES) {
    if (id == control_type) return std::string(word);
  }
  return std::string(fallback);
}

std::string role_word(int control_type) { return role_word_or(control_type, "control"); }

bool actionable(int control_type) {
  return std::find(ACTIONABLE.begin(), ACTIONABLE.end(), control_type) != ACTIONABLE.end();
}

bool numbered_type(int control_type) { return control_type == CONTROL_DOCUMENT || actionable(control_type); }

std::string toggle_word(std::string_view role, int state) {
  if (role == "checkbox" || role == "menu item") {
    if (state == 0) return "not checked";
    if (state == 1) return "checked";
    return "partly checked";
  }
  if (state == 0) return "off";
  if (state == 1) return "on";
  return "partly set";
}

std::string one_line(std::string_view text, int limit) {
  const std::u32string in = chat::to_utf32(text);
  std::u32string out;
  std::size_t i = 0;
  while (i < in.size()) {
    // A run of spaces and tabs only folds when a line break follows it.
    std::size_t j = i;
    while (j < in.size() && (in[j] == U' ' || in[j] == U'\t')) ++j;
    if (j < in.size() && line_break(in[j])) {
      while (j < in.size() && line_break(in[j])) ++j;
      while (j < in.size() && whitespace(in[j])) ++j;
      out += U' ';
      i = j;
    } else if (j > i) {
      out.append(in, i, j - i);
      i = j;
    } else {
      out += in[i++];
    }
  }
  std::size_t start = 0;
  while (start < out.size() && whitespace(out[start])) ++start;
  std::size_t end = out.size();
  while (end > start && whitespace(out[end - 1])) --end;
  out = out.substr(start, end - start);
  if (limit > 0 && out.size() > static_cast<std::size_t>(limit))
    out = out.substr(0, static_cast<std::size_t>(limit)) + U"...";
  return chat::from_utf32(out);
}

bool is_space(char32_t c) { return whitespace(c); }

std::string trimmed(std::string_view text) {
  const std::u32string in = chat::to_utf32(text);
  std::size_t start = 0;
  while (start < in.size() && whitespace(in[start])) ++start;
  std::size_t end = in.size();
  while (end > start && whitespace(in[end - 1])) --end;
  return chat::from_utf32(in.substr(start, end - start));
}

std::string single_spaced(std::string_view text) {
  std::u32string out;
  bool space = false;
  for (char32_t c : chat::to_utf32(text)) {
    if (whitespace(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += U' ';
    space = false;
    out += c;
  }
  return chat::from_utf32(out);
}

std::string fold_case(std::string_view text) {
  std::u32string out;
  for (char32_t c : chat::to_utf32(text)) fold_into(out, c);
  return chat::from_utf32(out);
}

}  // namespace vellora::selfdrive
