#include "text/plain_text.h"

#include <string>

namespace vellora {

std::string wrap_plain(std::string_view text, std::string_view first, std::string_view rest, std::size_t width) {
  std::string out;
  std::string line(first);
  bool line_has_word = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    if (line_has_word && line.size() + 1 + word.size() > width) {
      out += line;
      out += '\n';
      line.assign(rest);
      line_has_word = false;
    }
    if (line_has_word) line += ' ';
    line += word;
    line_has_word = true;
    at = end;
  }
  out += line;
  out += '\n';
  return out;
}

void PlainText::open_block(Last kind) {
  const bool list = kind == Last::item || kind == Last::step;
  if (last_ == Last::nothing || last_ == Last::title) {
    // A title's one blank line follows it already.
  } else if (list && last_ == kind) {
    // The next item of the same list.
  } else {
    text_ += '\n';
  }
  last_ = kind;
}

PlainText& PlainText::title(std::string_view text) {
  if (last_ != Last::nothing) text_ += "\n\n";
  text_ += text;
  text_ += "\n\n";
  last_ = Last::title;
  return *this;
}

PlainText& PlainText::paragraph(std::string_view text) {
  open_block(Last::paragraph);
  text_ += wrap_plain(text, "", "");
  return *this;
}

PlainText& PlainText::item(std::string_view text, int level) {
  open_block(Last::item);
  const std::string indent(static_cast<std::size_t>(2 * level), ' ');
  text_ += wrap_plain(text, indent + "- ", indent + "  ");
  return *this;
}

PlainText& PlainText::step(int number, std::string_view text) {
  open_block(Last::step);
  text_ += wrap_plain(text, std::to_string(number) + ". ", "   ");
  return *this;
}

PlainText& PlainText::section(std::string_view text) {
  if (last_ != Last::nothing) text_ += "\n\n";
  std::string_view body = text;
  while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  text_ += body;
  text_ += '\n';
  last_ = Last::paragraph;
  return *this;
}

}  // namespace vellora
