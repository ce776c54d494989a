#include "text/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vellora::bytes {
namespace {

TEST(ByteScan, FirstMarkedCountsFromTheLowByte) {
  const struct {
    Halves marks;
    std::size_t from;
    std::size_t first;
  } cases[] = {
      {{0, 0}, 0, BLOCK},
      {{0xFF, 0}, 0, 0},
      {{0xFF, 0}, 1, BLOCK},  // the only mark is before `from`
      {{0xFF00, 0}, 0, 1},
      {{0xFFull << 56, 0}, 7, 7},
      {{0xFFull << 56, 0xFF}, 8, 8},  // from the high half on
      {{0xFF, 0xFFull << 56}, 9, 15},
      {{0xFF, 0xFFull << 56}, 16, BLOCK},
  };
  for (const auto& c : cases) EXPECT_EQ(first_marked(c.marks, c.from), c.first) << c.from;
}

// find_first answers what a byte-by-byte look answers, for texts shorter than a block
// (read padded with zero bytes, which the marks below mark too), a block or several, and
// for every starting place, so the last bytes and the padding are both covered.
TEST(ByteScan, FindFirstAgreesWithAByteByByteLook) {
  auto other = [](unsigned char c) { return c < 'a' || c > 'z'; };
  auto marks = [](Block b) { return halves((b < 'a') | (b > 'z')); };
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string s(rng() % 50, 'q');
    for (char& c : s)
      if (rng() % 20 == 0) c = "A{\x80\xFF\n0\0"[rng() % 7];
    const std::size_t from = rng() % (s.size() + 1);
    std::size_t expected = from;
    while (expected < s.size() && !other(static_cast<unsigned char>(s[expected]))) ++expected;
    ASSERT_EQ(find_first(s, from, marks), expected) << s.size() << " from " << from;
  }
  EXPECT_EQ(ascii_end("", 0), 0u);
  EXPECT_EQ(ascii_end("abc", 0), 3u);
  EXPECT_EQ(ascii_end(std::string(20, 'a') + "\xC3\xA9", 0), 20u);
  EXPECT_EQ(ascii_end(std::string(20, 'a') + "\xC3\xA9", 21), 21u);
  EXPECT_EQ(ascii_end(std::string(40, 'a'), 3), 40u);
  EXPECT_EQ(ascii_end("\xC3\xA9" + std::string(40, 'a'), 2), 42u);
}

}  // namespace
}  // namespace vellora::bytes
