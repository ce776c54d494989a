// Line-based unified diffs, as a reader of patches expects them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

// The text split into lines at every line break ("\n", "\r\n" or "\r"), without them.
std::vector<std::string> split_lines(std::string_view text);

// A unified diff from one list of lines to another: the two header lines ("--- before",
// "+++ after" with the given labels), then the hunks with `context` lines around each
// change, joined by single line breaks. Empty when the lists are equal.
std::string unified_diff(const std::vector<std::string>& a, const std::vector<std::string>& b,
                         std::string_view from_label, std::string_view to_label, int context = 3);

}  // namespace vellora
