#include "text/unified_diff.h"

#include <algorithm>
#include <cstdint>

namespace vellora {

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

namespace {

enum class Op { Equal, Delete, Insert };
struct Edit {
  Op op;
  std::size_t a, b;  // line indexes in a and b
};

// Past this many differing lines the middle of the texts is shown as removed and added
// whole rather than searched for the shortest script, which would cost quadratic memory.
constexpr std::size_t MAX_SEARCHED_LINES = 1000;

// The shortest edit script of the lines a[a0, a1) against b[b0, b1), by Myers' O(ND)
// algorithm, in line indexes of the whole lists.
std::vector<Edit> myers(const std::vector<std::string>& a, std::size_t a0, std::size_t a1,
                        const std::vector<std::string>& b, std::size_t b0, std::size_t b1) {
  const auto n = static_cast<std::int64_t>(a1 - a0);
  const auto m = static_cast<std::int64_t>(b1 - b0);
  const std::int64_t max = n + m;
  const std::int64_t offset = max + 1;
  std::vector<std::int64_t> v(static_cast<std::size_t>(2 * max + 3), 0);
  std::vector<std::vector<std::int64_t>> trace;
  std::int64_t found_d = -1;
  for (std::int64_t d = 0; d <= max && found_d < 0; ++d) {
    trace.push_back(v);
    for (std::int64_t k = -d; k <= d; k += 2) {
      std::int64_t x;
      if (k == -d ||
          (k != d && v[static_cast<std::size_t>(offset + k - 1)] < v[static_cast<std::size_t>(offset + k + 1)])) {
        x = v[static_cast<std::size_t>(offset + k + 1)];
      } else {
        x = v[static_cast<std::size_t>(offset + k - 1)] + 1;
      }
      std::int64_t y = x - k;
      while (x < n && y < m && a[a0 + static_cast<std::size_t>(x)] == b[b0 + static_cast<std::size_t>(y)]) {
        ++x;
        ++y;
      }
      v[static_cast<std::size_t>(offset + k)] = x;
      if (x >= n && y >= m) {
        found_d = d;
        break;
      }
    }
  }
  // Walk back through the saved frontiers.
  std::vector<Edit> script;
  std::int64_t x = n, y = m;
  for (std::int64_t d = found_d; d > 0; --d) {
    const auto& pv = trace[static_cast<std::size_t>(d)];
    const std::int64_t k = x - y;
    std::int64_t prev_k;
    if (k == -d ||
        (k != d && pv[static_cast<std::size_t>(offset + k - 1)] < pv[static_cast<std::size_t>(offset + k + 1)])) {
      prev_k = k + 1;
    } else {
      prev_k = k - 1;
    }
    const std::int64_t prev_x = pv[static_cast<std::size_t>(offset + prev_k)];
    const std::int64_t prev_y = prev_x - prev_k;
    while (x > prev_x && y > prev_y) {
      --x;
      --y;
      script.push_back({Op::Equal, a0 + static_cast<std::size_t>(x), b0 + static_cast<std::size_t>(y)});
    }
    if (x == prev_x) {
      --y;
      script.push_back({Op::Insert, a0 + static_cast<std::size_t>(x), b0 + static_cast<std::size_t>(y)});
    } else {
      --x;
      script.push_back({Op::Delete, a0 + static_cast<std::size_t>(x), b0 + static_cast<std::size_t>(y)});
    }
  }
  while (x > 0 && y > 0) {
    --x;
    --y;
    script.push_back({Op::Equal, a0 + static_cast<std::size_t>(x), b0 + static_cast<std::size_t>(y)});
  }
  std::reverse(script.begin(), script.end());
  return script;
}

std::vector<Edit> edit_script(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // The common start and end are equal lines; only the middle is searched.
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const std::size_t a1 = a.size() - tail, b1 = b.size() - tail;
  std::vector<Edit> script;
  for (std::size_t i = 0; i < head; ++i) script.push_back({Op::Equal, i, i});
  if ((a1 - head) + (b1 - head) <= MAX_SEARCHED_LINES) {
    auto middle = myers(a, head, a1, b, head, b1);
    script.insert(script.end(), middle.begin(), middle.end());
  } else {
    for (std::size_t i = head; i < a1; ++i) script.push_back({Op::Delete, i, head});
    for (std::size_t j = head; j < b1; ++j) script.push_back({Op::Insert, a1, j});
  }
  for (std::size_t t = 0; t < tail; ++t) script.push_back({Op::Equal, a1 + t, b1 + t});
  // Within each run of changes, put the deletions before the insertions.
  for (std::size_t i = 0; i < script.size();) {
    if (script[i].op == Op::Equal) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < script.size() && script[j].op != Op::Equal) ++j;
    std::stable_partition(script.begin() + static_cast<std::ptrdiff_t>(i),
                          script.begin() + static_cast<std::ptrdiff_t>(j),
                          [](const Edit& e) { return e.op == Op::Delete; });
    i = j;
  }
  // Renumber: each entry names the lines it stands at in the order the script reads.
  std::size_t x = 0, y = 0;
  for (Edit& e : script) {
    e.a = x;
    e.b = y;
    if (e.op != Op::Insert) ++x;
    if (e.op != Op::Delete) ++y;
  }
  return script;
}

std::string range(std::size_t start, std::size_t length) {
  // A one-line range is written as its line alone; an empty one names the line before.
  if (length == 1) return std::to_string(start + 1);
  return std::to_string(length == 0 ? start : start + 1) + "," + std::to_string(length);
}

}  // namespace

std::string unified_diff(const std::vector<std::string>& a, const std::vector<std::string>& b,
                         std::string_view from_label, std::string_view to_label, int context) {
  const auto script = edit_script(a, b);
  const auto ctx = static_cast<std::size_t>(std::max(0, context));
  // Group the changes into hunks: changes closer than twice the context share a hunk.
  std::vector<std::pair<std::size_t, std::size_t>> hunks;  // [first, last] indexes in script
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i].op == Op::Equal) continue;
    if (!hunks.empty()) {
      std::size_t equal_run = 0;
      for (std::size_t j = hunks.back().second + 1; j < i; ++j) ++equal_run;
      if (equal_run <= 2 * ctx) {
        hunks.back().second = i;
        continue;
      }
    }
    hunks.emplace_back(i, i);
  }
  if (hunks.empty()) return {};
  std::string out = "--- " + std::string(from_label) + "\n+++ " + std::string(to_label);
  for (auto [first, last] : hunks) {
    const std::size_t begin = first >= ctx ? first - ctx : 0;
    const std::size_t end = std::min(script.size(), last + ctx + 1);
    std::size_t a_start = script[begin].a, b_start = script[begin].b;
    std::size_t a_len = 0, b_len = 0;
    std::string body;
    for (std::size_t i = begin; i < end; ++i) {
      const Edit& e = script[i];
      switch (e.op) {
        case Op::Equal:
          body += "\n " + a[e.a];
          ++a_len;
          ++b_len;
          break;
        case Op::Delete:
          body += "\n-" + a[e.a];
          ++a_len;
          break;
        case Op::Insert:
          body += "\n+" + b[e.b];
          ++b_len;
          break;
      }
    }
    out += "\n@@ -" + range(a_start, a_len) + " +" + range(b_start, b_len) + " @@" + body;
  }
  return out;
}

}  // namespace vellora
