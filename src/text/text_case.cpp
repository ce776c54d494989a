#include "text/text_case.h"

#include "text/text_units.h"

namespace vellora {
namespace {

template <typename Keep>
std::string folded(std::string_view text, Keep keep) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = chat::decode_at(text, i);
    if (c != 0xFFFD && keep(c)) chat::append_utf8(out, chat::fold_case(c));
  }
  return out;
}

}  // namespace

std::string lower_text(std::string_view utf8) {
  return folded(utf8, [](char32_t) { return true; });
}

std::string letters_and_digits_lower(std::string_view utf8) {
  return folded(utf8, [](char32_t c) { return c != U'_' && chat::is_word(c); });
}

}  // namespace vellora
