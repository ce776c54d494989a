// White space at the ends of text: trimming it, and telling text that is nothing but it.
#pragma once

#include <string>
#include <string_view>

namespace vellora {

// The ASCII white space characters: space, tab, line feed, carriage return, form feed, vertical tab.
inline constexpr std::string_view WHITE_SPACE = " \t\n\r\f\v";

// The text without white space at either end, as a view into it.
inline std::string_view trimmed_view(std::string_view text) {
  const std::size_t first = text.find_first_not_of(WHITE_SPACE);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(WHITE_SPACE) - first + 1);
}

// The text without white space at its end, as a view into it.
inline std::string_view trimmed_end_view(std::string_view text) {
  const std::size_t last = text.find_last_not_of(WHITE_SPACE);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// The text without white space at either end.
inline std::string trim_white_space(std::string_view text) { return std::string(trimmed_view(text)); }

// Whether the text is empty or only white space.
inline bool is_white_space(std::string_view text) {
  return text.find_first_not_of(WHITE_SPACE) == std::string_view::npos;
}

}  // namespace vellora
