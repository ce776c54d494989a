// The program's own small bitmap font for the labels drawn on pictures: the digits and the
// capital letters, five pixels wide and seven high, one row a byte (the high bit of the
// five on the left).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vellora::selfdrive {

inline constexpr int GLYPH_WIDTH = 5;
inline constexpr int GLYPH_HEIGHT = 7;

using Glyph = std::array<std::uint8_t, GLYPH_HEIGHT>;

// The glyph of a digit or capital letter, or nothing for any other character.
std::optional<Glyph> glyph(char c);

}  // namespace vellora::selfdrive
