// Reading a guide text as lines, for the form checks of the guide tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::test {

// The lines of `text`, each without its line feed; a final line feed ends the last line.
inline std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The text as one line: each line with its indentation, joined by single spaces, so that
// a phrase reads whole wherever the layout broke it.
inline std::string flat(std::string_view text) {
  std::string joined;
  for (const std::string& line : lines_of(text)) {
    const std::size_t lead = line.find_first_not_of(' ');
    if (lead == std::string::npos) continue;
    if (!joined.empty()) joined += ' ';
    joined += line.substr(lead);
  }
  return joined;
}

// Whether the line is a title: letters in it, and none of them lower case.
inline bool is_title(const std::string& line) {
  bool letters = false;
  for (char c : line) {
    if (c >= 'a' && c <= 'z') return false;
    if (c >= 'A' && c <= 'Z') letters = true;
  }
  return letters && line.size() > 3 && line.front() != '-' && line.front() != ' ';
}

}  // namespace vellora::test
