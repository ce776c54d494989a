#include "window_logic/dialogs/copy_code_dialog.h"

#include "text/text_trim.h"
#include "text/text_units.h"

namespace vellora::copy_code {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::string describe(const CodeItem& item) {
  const auto lines = lines_of(item.text);
  std::string first;
  for (std::string_view line : lines) {
    if (!is_white_space(line)) {
      first = trim_white_space(line);
      break;
    }
  }
  if (chat::code_points(first) > ROW_CHARS) first = std::string(chat::first_code_points(first, ROW_CHARS)) + "...";
  if (!item.block) return "Command: " + first;
  const std::size_t n = lines.size();
  return "Code block, " + std::to_string(n) + (n == 1 ? " line: " : " lines: ") + first;
}

}  // namespace vellora::copy_code
