// Scanning text sixteen bytes at a time: the first byte of a kind (one that is not plain
// ASCII, say) found a block at a time through the long stretches where nothing needs
// attention. Blocks are compared and combined byte by byte all at once with the
// compilers' vector extensions (SSE2 on x86-64).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vellora::bytes {

static_assert(std::endian::native == std::endian::little, "blocks are read low byte first");

// Sixteen bytes as one value; a comparison of a block (`block == '{'`, `block >= 0x80`)
// gives a Mask, each of whose bytes is 0xFF where the comparison holds and 0 where not.
using Block = unsigned char __attribute__((vector_size(16)));
using Mask = signed char __attribute__((vector_size(16)));
inline constexpr std::size_t BLOCK = sizeof(Block);

inline Block load(const char* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

// A mask as two 64-bit numbers, bytes 0 to 7 in `low` (byte 0 lowest), 8 to 15 in `high`.
struct Halves {
  std::uint64_t low, high;
};

inline Halves halves(Mask m) {
  Halves h;
  std::memcpy(&h, &m, sizeof h);
  return h;
}

inline bool any(Mask m) {
  const Halves h = halves(m);
  return (h.low | h.high) != 0;
}

// The first byte marked in `h` at or after byte `from`, or BLOCK when none is.
inline std::size_t first_marked(Halves h, std::size_t from = 0) {
  if (from >= BLOCK) return BLOCK;
  if (from >= 8) {
    h.low = 0;
    h.high &= ~std::uint64_t{0} << (8 * (from - 8));
  } else {
    h.low &= ~std::uint64_t{0} << (8 * from);
  }
  if (h.low) return static_cast<std::size_t>(std::countr_zero(h.low)) / 8;
  if (h.high) return 8 + static_cast<std::size_t>(std::countr_zero(h.high)) / 8;
  return BLOCK;
}

// The first byte at or after `i` that `marks(block)` marks (as Halves), or s.size() when
// there is none. `marks` sees every byte of `s` in some block; fewer than sixteen bytes
// are padded with zero bytes, which are never reported.
template <typename Marks>
std::size_t find_first(std::string_view s, std::size_t i, Marks marks) {
  const std::size_t n = s.size();
  for (; i + BLOCK <= n; i += BLOCK) {
    const std::size_t at = first_marked(marks(load(s.data() + i)));
    if (at < BLOCK) return i + at;
  }
  if (i >= n) return n;
  if (n >= BLOCK) {
    // The last bytes: the block that ends the text, from `i` on.
    const std::size_t start = n - BLOCK;
    const std::size_t at = first_marked(marks(load(s.data() + start)), i - start);
    return at < BLOCK ? start + at : n;
  }
  char padded[BLOCK] = {};
  std::memcpy(padded, s.data() + i, n - i);
  const std::size_t at = first_marked(marks(load(padded)));
  return at < n - i ? i + at : n;
}

// The first byte at or after `i` that is not ASCII (s.size() when none).
inline std::size_t ascii_end(std::string_view s, std::size_t i) {
  return find_first(s, i, [](Block b) { return halves(b >= 0x80); });
}

}  // namespace vellora::bytes
