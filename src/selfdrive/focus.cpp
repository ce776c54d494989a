#include "selfdrive/focus.h"

#include <cstdio>

#include "selfdrive/uia_words.h"
#include "text/text_units.h"

namespace vellora::selfdrive {
namespace {

bool line_end(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029 || c == 0x85; }

// Letters, digits and the underscore of any script; symbols, marks and spaces are not.
bool word_char(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
  if (is_space(c)) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, arrows, symbols, dingbats (ticks)
  if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
  if (c >= 0xA1 && c <= 0xBF) return false;      // Latin-1 punctuation and signs
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x1F000 && c <= 0x1FAFF) return false;  // emoji and pictographs
  return true;
}

// The name with each run of symbols as one space, trimmed and case-folded.
std::string plain_name(std::string_view name) {
  std::u32string out;
  bool gap = false;
  for (char32_t c : chat::to_utf32(fold_case(name))) {
    if (word_char(c)) {
      if (gap && !out.empty()) out += U' ';
      gap = false;
      out += c;
    } else {
      gap = true;
    }
  }
  return chat::from_utf32(out);
}

std::string level_words(double level) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", level);
  return text;
}

// Whether `needle` starts a word somewhere in `hay` (both folded).
bool begins_word(const std::u32string& hay, const std::u32string& needle) {
  if (needle.empty()) return false;
  for (std::size_t at = hay.find(needle); at != std::u32string::npos; at = hay.find(needle, at + 1)) {
    if (at == 0 || !word_char(hay[at - 1])) return true;
  }
  return false;
}

}  // namespace

Focus::State Focus::state() const {
  return {name, value, length, expanded, toggled, selected, level, caret_line, selection, column};
}

bool Focus::same_control(const std::optional<Focus>& other) const { return other && other->identity == identity; }

bool Focus::is_on(const std::pair<int, std::string>& signature) const {
  return role == role_word(signature.first) && name == signature.second;
}

std::string Focus::label() const { return name.empty() ? role : role + " '" + name + "'"; }

std::string Focus::describe(bool with_container) const {
  std::string text = label();
  if (with_container && container) text += " in " + container->first + " '" + container->second + "'";
  if (headers) {
    if (!headers->second.empty()) text += ", column '" + headers->second + "'";
    if (!headers->first.empty()) text += ", row '" + headers->first + "'";
  }
  const bool has_value = value && !value->empty();
  if (has_value) {
    text += ", showing '" + *value + "'";
  } else if (column && length == 0) {
    text += ", empty";
  }
  if (expanded) text += *expanded ? ", open" : ", closed";
  if (toggled) text += ", " + toggle_word(role, *toggled);
  if (selected) text += *selected ? ", selected" : ", not selected";
  if (level && !has_value) text += ", at " + level_words(*level);
  if (selection) text += ", with '" + *selection + "' selected";
  if (caret_line && !caret_line->empty() && caret_line != value) text += ", caret on the line '" + *caret_line + "'";
  return text;
}

bool Focus::is_called(std::string_view words) const {
  const std::u32string needle = chat::to_utf32(fold_case(words));
  if (begins_word(chat::to_utf32(fold_case(name)), needle)) return true;
  return container && begins_word(chat::to_utf32(fold_case(container->second)), needle);
}

std::vector<std::string> Focus::changes_from(const Focus& before) const {
  std::vector<std::string> phrases;
  if (plain_name(name) != plain_name(before.name)) {
    phrases.push_back(name.empty() ? "has lost its name" : "is now called '" + name + "'");
  }
  if (value != before.value) {
    phrases.push_back(value && !value->empty() ? "now shows '" + *value + "'" : "is now empty");
  } else if (length != before.length) {
    phrases.push_back("now holds " + std::to_string(length) + " characters");
  }
  if (expanded && expanded != before.expanded) phrases.push_back(*expanded ? "is now open" : "is now closed");
  if (toggled && toggled != before.toggled) phrases.push_back("is now " + toggle_word(role, *toggled));
  if (selected && selected != before.selected) {
    phrases.push_back(*selected ? "is now selected" : "is no longer selected");
  }
  if (level && level != before.level && value == before.value) phrases.push_back("is now at " + level_words(*level));
  if (selection != before.selection) {
    phrases.push_back(selection ? "has '" + *selection + "' selected" : "has nothing selected");
  }
  if (!selection) {
    if (caret_line && !caret_line->empty() && caret_line != before.caret_line) {
      phrases.push_back("has the caret on the line '" + *caret_line + "'");
    } else if (column != before.column && place) {
      phrases.push_back("has the caret " + *place);
    }
  }
  return phrases;
}

std::string caret_place(std::string_view line, int column, bool whole) {
  const std::u32string text = chat::to_utf32(line);
  std::size_t length = text.size();
  while (length > 0 && line_end(text[length - 1])) --length;
  if (whole && length == 0) return "in its text, which is empty";
  const std::string place = whole ? "its text" : "the line";
  if (column <= 1) return "at the start of " + place;
  if (static_cast<std::size_t>(column) > length) return "at the end of " + place;
  const std::size_t at = static_cast<std::size_t>(column - 1);
  if (!is_space(text[at])) {
    std::size_t end = at;
    while (end < text.size() && !is_space(text[end])) ++end;
    return "before '" + chat::from_utf32(text.substr(at, end - at)) + "'";
  }
  std::size_t end = at;
  while (end > 0 && is_space(text[end - 1])) --end;
  if (end == 0) return "at character " + std::to_string(column);
  std::size_t start = end;
  while (start > 0 && !is_space(text[start - 1])) --start;
  return "after '" + chat::from_utf32(text.substr(start, end - start)) + "'";
}

}  // namespace vellora::selfdrive
