#include "text/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vellora::bytes {
namespace {

// Eight bytes of `fill` with `c` at byte `at`, as a word read from memory.
Word word_with(unsigned char c, std::size_t at, unsigned char fill) {
  char b[8];
  std::memset(b, fill, sizeof b);
  b[at] = static_cast<char>(c);
  return load(b);
}

// Every byte value at every place in a word, among neighbours that answer no, and among
// neighbours that answer yes (where a borrow or carry could spill over): the word tests
// answer exactly what a byte-by-byte look answers.
TEST(ByteScan, WordTestsAgreeWithEachByte) {
  const struct {
    unsigned n;
    unsigned char quiet;  // a neighbour that is not below n
  } belows[] = {{0x20, 'a'}, {0x80, 0xC0}, {1, 'a'}};
  for (const auto& b : belows)
    for (unsigned c = 0; c < 256; ++c)
      for (std::size_t at = 0; at < 8; ++at) {
        ASSERT_EQ(any_below(word_with(static_cast<unsigned char>(c), at, b.quiet), b.n), c < b.n) << c << " " << at;
        ASSERT_TRUE(any_below(word_with(static_cast<unsigned char>(c), at, 0x00), b.n));
      }
  for (const unsigned n : {0x7Eu, 0x7Au, 0x20u})
    for (unsigned c = 0; c < 256; ++c)
      for (std::size_t at = 0; at < 8; ++at) {
        ASSERT_EQ(any_above(word_with(static_cast<unsigned char>(c), at, ' '), n), c > n) << c << " " << at;
        ASSERT_TRUE(any_above(word_with(static_cast<unsigned char>(c), at, 0xFF), n));
      }
  for (const unsigned char wanted : {'\\', '\n', '{'})
    for (unsigned c = 0; c < 256; ++c)
      for (std::size_t at = 0; at < 8; ++at)
        ASSERT_EQ(any_equal(word_with(static_cast<unsigned char>(c), at, 'x'), wanted), c == wanted) << c << " " << at;
}

// plain_end finds the first byte that is not plain wherever it stands against the words,
// including in the last bytes that make no whole word.
TEST(ByteScan, PlainEndFindsTheFirstOtherByteAnywhere) {
  auto plain = [](unsigned char c) { return c >= 'a' && c <= 'z'; };
  auto all_plain = [](Word w) { return !any_below(w, 'a') && !any_above(w, 'z'); };
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string s(rng() % 40, 'q');
    for (char& c : s)
      if (rng() % 16 == 0) c = "A{\x80\xFF\n0"[rng() % 6];
    const std::size_t from = s.empty() ? 0 : rng() % (s.size() + 1);
    std::size_t expected = from;
    while (expected < s.size() && plain(static_cast<unsigned char>(s[expected]))) ++expected;
    ASSERT_EQ(plain_end(s, from, all_plain, plain), expected) << s << " from " << from;
  }
  EXPECT_EQ(ascii_end("", 0), 0u);
  EXPECT_EQ(ascii_end(std::string(20, 'a') + "\xC3\xA9", 0), 20u);
  EXPECT_EQ(ascii_end(std::string(20, 'a') + "\xC3\xA9", 21), 21u);
  EXPECT_EQ(ascii_end(std::string(23, 'a'), 3), 23u);
}

}  // namespace
}  // namespace vellora::bytes
