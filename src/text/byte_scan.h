// Scanning text eight bytes at a time: the end of a stretch of bytes of one kind (plain
// ASCII, say), found a machine word at a time through the long stretches where nothing
// needs attention, and a byte at a time only in the words that hold something else.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vellora::bytes {

using Word = std::uint64_t;

inline constexpr Word ONES = 0x0101010101010101ULL;
inline constexpr Word HIGHS = 0x8080808080808080ULL;

inline Word load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Whether any byte of `w` is below `n` (at most 0x80).
constexpr bool any_below(Word w, unsigned n) { return ((w - ONES * n) & ~w & HIGHS) != 0; }
// Whether any byte of `w` is above `n` (below 0x80); every byte from 0x80 up is above.
constexpr bool any_above(Word w, unsigned n) { return (((w + ONES * (127 - n)) | w) & HIGHS) != 0; }
// Whether any byte of `w` is `c`.
constexpr bool any_equal(Word w, unsigned char c) { return any_below(w ^ (ONES * c), 1); }

// The first byte at or after `i` for which `plain(byte)` is false (s.size() when none).
// `all_plain(word)` may answer true only when `plain` holds for all eight of its bytes.
template <typename AllPlain, typename Plain>
std::size_t plain_end(std::string_view s, std::size_t i, AllPlain all_plain, Plain plain) {
  const std::size_t n = s.size();
  while (i < n) {
    if (i + sizeof(Word) <= n && all_plain(load(s.data() + i))) {
      i += sizeof(Word);
      continue;
    }
    for (const std::size_t stop = std::min(i + sizeof(Word), n); i < stop; ++i)
      if (!plain(static_cast<unsigned char>(s[i]))) return i;
  }
  return n;
}

// The first byte at or after `i` that is not ASCII (s.size() when none).
inline std::size_t ascii_end(std::string_view s, std::size_t i) {
  return plain_end(
      s, i, [](Word w) { return (w & HIGHS) == 0; }, [](unsigned char c) { return c < 0x80; });
}

}  // namespace vellora::bytes
