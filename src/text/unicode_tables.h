// The Unicode data text_units answers from (generated into unicode_tables.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vellora::chat::tables {

struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};

// Code points first, first + step, ... last all fold to themselves plus delta.
struct FoldRun {
  std::uint32_t first;
  std::uint32_t last;
  std::int32_t step;
  std::int32_t delta;
};

extern const CodeRange word[];  // letters and numbers (general categories L and N)
extern const std::size_t word_size;
extern const CodeRange digit[];  // decimal digits (Nd)
extern const std::size_t digit_size;
extern const CodeRange space[];  // white space
extern const std::size_t space_size;
extern const CodeRange format[];  // invisible format characters (Cf)
extern const std::size_t format_size;
extern const FoldRun fold[];  // simple case folding
extern const std::size_t fold_size;

}  // namespace vellora::chat::tables
