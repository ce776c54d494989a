// Letter case of UTF-8 text, for names compared without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace vellora {

// The text without case (simple case folding, which lower-cases), code point by code
// point; bytes that are not UTF-8 are dropped.
std::string lower_text(std::string_view utf8);

// Only the letters and digits of the text (any script), in lower case.
std::string letters_and_digits_lower(std::string_view utf8);

// The text with A to Z in lower case and every other byte as it is.
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace vellora
