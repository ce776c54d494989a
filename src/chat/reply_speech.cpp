#include "chat/reply_speech.h"

#include <optional>

#include "text/text_units.h"

namespace vellora::chat {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool space_at(std::string_view s, std::size_t i, std::size_t* next = nullptr) {
  std::size_t j = i;
  const bool sp = is_space(decode_at(s, j));
  if (next) *next = j;
  return sp;
}

// End of the white-space run starting at `i`.
std::size_t space_end(std::string_view s, std::size_t i) {
  std::size_t j;
  while (i < s.size() && space_at(s, i, &j)) i = j;
  return i;
}

// ---------------------------------------------------------------------------------
// Packing

struct Piece {
  std::string text;
  std::size_t length;  // code points
};

// A separator found at or after `from`: [start, end), or start == npos.
struct Cut {
  std::size_t start = npos, end = npos;
};

Cut find_cut(std::string_view s, std::size_t from, int level) {
  for (std::size_t i = from; i < s.size();) {
    const char c = s[i];
    switch (level) {
      case 0:
        if (c == '\n') {
          // A line feed, any white space, a line feed: up to the last line feed of the run.
          const std::size_t e = space_end(s, i + 1);
          const std::size_t last = s.substr(0, e).rfind('\n');
          if (last != npos && last > i) return {i, last + 1};
        }
        break;
      case 1:
        if (c == '\n') return {i, i + 1};
        break;
      case 2:
        if (i > 0 && (s[i - 1] == '.' || s[i - 1] == '!' || s[i - 1] == '?') && space_at(s, i))
          return {i, space_end(s, i)};
        break;
      default:
        if (space_at(s, i)) return {i, space_end(s, i)};
        break;
    }
    std::size_t j = i;
    decode_at(s, j);
    i = j;
  }
  return {};
}

constexpr std::string_view JOINERS[] = {"\n\n", "\n", " ", " "};

void pack(std::string_view text, int level, std::size_t limit, std::vector<Piece>& out) {
  const std::size_t length = code_points(text);
  if (length <= limit) {
    out.push_back({std::string(text), length});
    return;
  }
  if (level >= 4) {
    for (std::size_t i = 0; i < text.size();) {
      const std::string_view slice = first_code_points(text.substr(i), limit);
      out.push_back({std::string(slice), code_points(slice)});
      i += slice.size();
    }
    return;
  }
  const std::string_view joiner = JOINERS[level];
  const std::size_t joiner_length = code_points(joiner);
  const std::size_t first_new = out.size();
  std::vector<Piece> parts;
  for (std::size_t from = 0; from <= text.size();) {
    const Cut cut = find_cut(text, from, level);
    const std::string_view part = text.substr(from, cut.start == npos ? npos : cut.start - from);
    if (!part.empty()) {
      parts.clear();
      pack(part, level + 1, limit, parts);
      for (Piece& p : parts) {
        if (out.size() > first_new && out.back().length + joiner_length + p.length <= limit) {
          out.back().text.append(joiner);
          out.back().text.append(p.text);
          out.back().length += joiner_length + p.length;
        } else {
          out.push_back(std::move(p));
        }
      }
    }
    if (cut.start == npos) break;
    from = cut.end;
  }
}

// ---------------------------------------------------------------------------------
// Markdown to speech: each step rewrites every match, left to right, into a new text.

bool line_start(std::string_view s, std::size_t i) { return i == 0 || s[i - 1] == '\n'; }

std::string fences(std::string_view s) {
  std::string out;
  std::size_t done = 0;
  for (std::size_t p = s.find("```"); p != npos; p = s.find("```", p)) {
    const std::size_t nl = s.find('\n', p + 3);
    if (nl == npos) break;
    const std::size_t close = s.find("```", nl + 1);
    if (close == npos) break;  // no later opening can close either
    out.append(s.substr(done, p - done));
    out.append(s.substr(nl + 1, close - nl - 1));
    p = done = close + 3;
  }
  out.append(s.substr(done));
  return out;
}

// `open` + one or more characters none of them `mark` + `close` (both runs of `mark`),
// replaced by what lies between; with `words_outside`, only where neither the character
// before nor the one after is a word character.
std::string delimited(std::string_view s, char mark, std::size_t width, bool words_outside) {
  std::string out;
  std::size_t done = 0;
  const std::string opening(width, mark);
  for (std::size_t p = s.find(opening); p != npos;) {
    if (words_outside && p > 0 && is_word(code_point_before(s, p))) {
      p = s.find(opening, p + 1);
      continue;
    }
    const std::size_t q = s.find(mark, p + width);
    if (q == npos) break;
    const bool closed = q > p + width && s.compare(q, width, opening) == 0;
    std::size_t after = q + width;
    const bool clear_after = !words_outside || after >= s.size() || !is_word(decode_at(s, after));
    if (!closed || !clear_after) {
      p = s.find(opening, p + 1);
      continue;
    }
    out.append(s.substr(done, p - done));
    out.append(s.substr(p + width, q - p - width));
    done = q + width;
    p = s.find(opening, done);
  }
  out.append(s.substr(done));
  return out;
}

std::string links(std::string_view s) {
  std::string out;
  std::size_t done = 0;
  std::size_t memo_q = npos, memo_r = npos;  // the address closing after "](" at memo_q
  // The first ']' after the last opening looked at: openings only move right, so a later
  // one finds the same bracket unless it lies past it.
  std::size_t bracket = npos;
  // The stretch [stop_from, stop_at] measured last: every address starting inside it ends
  // at stop_at, so an address that never closes is walked once.
  std::size_t stop_from = npos, stop_at = npos;
  for (std::size_t p = s.find('['); p != npos;) {
    if (bracket == npos || bracket <= p) bracket = s.find(']', p + 1);
    const std::size_t q = bracket;
    if (q == npos) break;
    if (q > p + 1 && q + 1 < s.size() && s[q + 1] == '(') {
      if (q != memo_q) {
        memo_q = q, memo_r = npos;
        const std::string_view rest = s.substr(q + 2);
        const std::size_t scheme = rest.starts_with("http://") ? 7 : rest.starts_with("https://") ? 8 : 0;
        if (scheme) {
          const std::size_t from = q + 2 + scheme;
          if (stop_from == npos || from < stop_from || from > stop_at) {
            std::size_t i = from;
            while (i < s.size() && s[i] != ')' && !space_at(s, i)) {
              std::size_t j = i;
              decode_at(s, j);
              i = j;
            }
            stop_from = from, stop_at = i;
          }
          const std::size_t i = stop_at;
          if (i > from && i < s.size() && s[i] == ')') memo_r = i;
        }
      }
      if (memo_r != npos) {
        out.append(s.substr(done, p - done));
        out.append(s.substr(p + 1, q - p - 1));
        done = memo_r + 1;
        p = s.find('[', done);
        continue;
      }
    }
    p = s.find('[', p + 1);
  }
  out.append(s.substr(done));
  return out;
}

// At every line start, `match(s, p)` answers where a match starting there ends (or
// nothing); matched text is removed.
template <class F>
std::string at_line_starts(std::string_view s, F match) {
  std::string out;
  std::size_t done = 0;
  std::size_t p = 0;  // always a line start at or after `done`
  for (;;) {
    if (const std::optional<std::size_t> e = match(s, p)) {
      out.append(s.substr(done, p - done));
      done = p = *e;
      if (line_start(s, p)) continue;
    }
    const std::size_t nl = s.find('\n', p);
    if (nl == npos) break;
    p = nl + 1;
  }
  out.append(s.substr(done));
  return out;
}

// A memo of the white-space run last measured, so that line starts inside one long run of
// blank lines do not each measure it again.
struct SpaceRuns {
  std::size_t from = npos, end = npos;
  std::size_t operator()(std::string_view s, std::size_t p) {
    if (from != npos && p >= from && p <= end) return end;
    from = p;
    end = space_end(s, p);
    return end;
  }
};

}  // namespace

std::vector<std::string> chunks(std::string_view text, std::size_t limit) {
  if (limit == 0) limit = 1;
  const std::string_view t = trim(text);
  std::vector<std::string> out;
  if (t.empty()) return out;
  std::vector<Piece> pieces;
  pack(t, 0, limit, pieces);
  out.reserve(pieces.size());
  for (Piece& p : pieces) out.push_back(std::move(p.text));
  return out;
}

std::string markdown_to_speech(std::string_view text) {
  std::string s = fences(text);
  s = delimited(s, '`', 1, false);
  s = delimited(s, '*', 2, false);
  s = delimited(s, '_', 2, false);
  s = delimited(s, '*', 1, false);
  s = delimited(s, '_', 1, true);
  s = links(s);
  s = at_line_starts(s, [](std::string_view t, std::size_t p) -> std::optional<std::size_t> {
    std::size_t i = p;
    while (i < t.size() && t[i] == '#' && i - p < 7) ++i;
    const std::size_t n = i - p;
    if (n < 1 || n > 6 || i >= t.size() || !space_at(t, i)) return std::nullopt;
    return space_end(t, i);
  });
  SpaceRuns runs9, runs10, runs11;
  s = at_line_starts(s, [&](std::string_view t, std::size_t p) -> std::optional<std::size_t> {
    const std::size_t w = runs9(t, p);
    if (w >= t.size() || (t[w] != '-' && t[w] != '*') || w + 1 >= t.size() || !space_at(t, w + 1)) return std::nullopt;
    return space_end(t, w + 1);
  });
  s = at_line_starts(s, [&](std::string_view t, std::size_t p) -> std::optional<std::size_t> {
    const std::size_t w = runs10(t, p);
    std::size_t i = w;
    while (i < t.size()) {
      std::size_t j = i;
      if (!is_digit(decode_at(t, j))) break;
      i = j;
    }
    if (i == w || i >= t.size() || t[i] != '.' || i + 1 >= t.size() || !space_at(t, i + 1)) return std::nullopt;
    return space_end(t, i + 1);
  });
  s = at_line_starts(s, [&](std::string_view t, std::size_t p) -> std::optional<std::size_t> {
    const std::size_t w = runs11(t, p);
    std::size_t r = w;
    while (r < t.size() && (t[r] == '-' || t[r] == '*' || t[r] == '_')) ++r;
    if (r - w < 3) return std::nullopt;
    const std::size_t e = space_end(t, r);
    if (e == t.size()) return e;
    const std::size_t nl = t.substr(0, e).rfind('\n');
    if (nl == npos || nl < r) return std::nullopt;
    return nl;
  });
  return s;
}

}  // namespace vellora::chat
