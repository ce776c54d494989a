#include "chat/markdown.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "text/byte_scan.h"
#include "text/text_units.h"

namespace vellora::chat {

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::size_t cp_len(std::string_view s, std::size_t i) {
  std::size_t j = i;
  decode_at(s, j);
  return j - i;
}

char32_t cp_at(std::string_view s, std::size_t i) { return decode_at(s, i); }

// Whether the character at `i` is white space; advances `i` past it when it is.
bool space_at(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    if (!is_ascii_space(c)) return false;
    ++i;
    return true;
  }
  std::size_t j = i;
  if (!is_space(decode_at(s, j))) return false;
  i = j;
  return true;
}

// Byte offset just after the white space that starts at `i`.
std::size_t skip_space(std::string_view s, std::size_t i) {
  while (i < s.size() && space_at(s, i)) continue;
  return i;
}

// Number of code points of white space at the start of `s`, and where it ends.
std::size_t leading_space(std::string_view s, std::size_t* count = nullptr) {
  std::size_t i = 0;
  std::size_t n = 0;
  while (i < s.size() && space_at(s, i)) ++n;
  if (count) *count = n;
  return i;
}

// The bytes that cleaning looks at: controls other than tab and LF, DEL and all but ASCII.
constexpr auto to_clean = [](bytes::Block b) {
  return bytes::halves(((b < 0x20) & (b != '\t') & (b != '\n')) | (b >= 0x7F));
};

// Line ends become LF; control characters other than tab and LF go; malformed UTF-8
// becomes U+FFFD so every later count agrees with what the control shows. Answers `raw`
// itself when it needs none of that (the usual case), else the cleaned copy in `buffer`.
std::string_view clean(std::string_view raw, std::string& buffer) {
  const std::size_t n = raw.size();
  std::size_t i = 0;
  // Up to the first byte that changes anything, the text stands as it is.
  for (;;) {
    i = bytes::find_first(raw, i, to_clean);
    if (i == n) return raw;
    if (static_cast<unsigned char>(raw[i]) < 0x80) break;
    std::size_t j = i;
    if (decode_at(raw, j) == REPLACEMENT && j - i == 1) break;
    i = j;
  }
  buffer.reserve(n + 16);
  buffer.assign(raw.substr(0, i));
  while (i < n) {
    const std::size_t plain = bytes::find_first(raw, i, to_clean);
    buffer.append(raw.data() + i, plain - i);
    i = plain;
    if (i == n) break;
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c < 0x80) {
      if (c == '\r') {
        buffer.push_back('\n');
        if (i + 1 < n && raw[i + 1] == '\n') ++i;
      }
      ++i;
    } else {
      const std::size_t start = i;
      if (decode_at(raw, i) == REPLACEMENT && i - start == 1)
        append_utf8(buffer, REPLACEMENT);
      else
        buffer.append(raw.data() + start, i - start);
    }
  }
  return buffer;
}

// ---------------------------------------------------------------------------------
// Output

enum class Style : unsigned char { plain, bold, italic, code };

constexpr std::string_view tag_of(Style s) {
  switch (s) {
    case Style::bold: return BOLD;
    case Style::italic: return ITALIC;
    case Style::code: return CODE;
    default: return PLAIN;
  }
}

// utf16_units, answered inline for the short ASCII texts that most writes are.
std::size_t units_of(std::string_view text) {
  if (text.size() < bytes::BLOCK &&
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return text.size();
  return utf16_units(text);
}

// Builds one Rendered: the text goes into a single buffer with the style changes marked
// in it, and becomes runs once at the end; positions are counted as the text is written.
class Writer {
 public:
  Writer(Rendered& out, std::size_t expected) : out_(out) { text_.reserve(expected); }

  // Appends `text` in `style`; an empty text is ignored.
  void write(std::string_view text, Style style = Style::plain) {
    if (text.empty()) return;
    if (ends_.empty() || styles_.back() != style) {
      ends_.push_back(0);
      styles_.push_back(style);
    }
    text_.append(text);
    ends_.back() = text_.size();
    out_.length += static_cast<Position>(units_of(text));
  }

  Position length() const { return out_.length; }
  Rendered& out() { return out_; }
  // Byte offset of the end of the text so far, and the text written since one.
  std::size_t bytes() const { return text_.size(); }
  std::string_view since(std::size_t byte) const { return std::string_view(text_).substr(byte); }

  // The runs of everything written.
  void finish() {
    out_.runs.reserve(out_.runs.size() + ends_.size());
    std::size_t from = 0;
    for (std::size_t k = 0; k < ends_.size(); ++k) {
      Run& run = out_.runs.emplace_back();
      run.text.assign(text_, from, ends_[k] - from);
      run.style.assign(tag_of(styles_[k]));
      from = ends_[k];
    }
  }

 private:
  Rendered& out_;
  std::string text_;
  std::vector<std::size_t> ends_;
  std::vector<Style> styles_;
};

// ---------------------------------------------------------------------------------
// Inline pass

class InlinePass {
 public:
  explicit InlinePass(Writer& out) : out_(out) {}
  // Writes the inline markdown of `s` in `style`.
  void run(std::string_view s, Style style);

 private:
  enum class Kind { none, code, link, bare, strong, emphasis };
  struct Match {
    Kind kind = Kind::none;
    std::size_t a = 0, b = 0;  // content (code, label, address, inner text)
    std::size_t after = 0;     // where scanning goes on
    std::size_t url_a = 0, url_b = 0;
  };
  // A stretch being scanned. A link's label and everything inside it is written to the
  // scratch text alone (only its words are kept), from `scratch_from` on.
  struct Frame {
    std::size_t begin, end, pos, flushed;
    Style style;
    bool scratch;
    bool link;
    std::size_t scratch_from;
    std::size_t url_a, url_b;
  };

  void reset();
  Match try_at(const Frame& f, std::size_t p);
  Match code_span(const Frame& f, std::size_t p) const;
  Match link(const Frame& f, std::size_t p);
  Match bare(const Frame& f, std::size_t p) const;
  Match strong(const Frame& f, std::size_t p);
  Match emphasis(const Frame& f, std::size_t p);
  // The first ')' or white space at or after `from` (or the end).
  std::size_t address_stop(std::size_t from);
  static std::size_t next_in(const std::vector<std::uint32_t>& list, std::size_t from);
  void write(const Frame& f, std::string_view text, Style style);
  const std::vector<std::uint32_t>& brackets();
  void index_marks(char mark);

  Writer& out_;
  std::string scratch_;
  std::vector<Frame> stack_;
  std::string_view s_;
  // Sorted byte positions in `s_` of what closes each construct, each list built once a
  // piece when first asked for, so that no failed opening ever scans ahead more than a
  // bisection.
  std::vector<std::uint32_t> brackets_, stars_, unders_, strong_closers_, under_closers_;
  bool have_brackets_ = false, have_stars_ = false, have_unders_ = false;
  std::size_t memo_q_ = npos, memo_r_ = npos;
  std::size_t stop_from_ = npos, stop_at_ = npos;
};

std::size_t InlinePass::address_stop(std::size_t from) {
  // Every start inside the stretch measured last stops where it stopped: an address that
  // never closes is walked once, however many openings point into it.
  if (stop_from_ != npos && from >= stop_from_ && from <= stop_at_) return stop_at_;
  std::size_t i = from;
  while (i < s_.size() && s_[i] != ')') {
    const auto c = static_cast<unsigned char>(s_[i]);
    if (c < 0x80) {
      if (is_ascii_space(c)) break;
      ++i;
      continue;
    }
    std::size_t j = i;
    if (is_space(decode_at(s_, j))) break;
    i = j;
  }
  stop_from_ = from;
  stop_at_ = i;
  return i;
}

std::size_t InlinePass::next_in(const std::vector<std::uint32_t>& list, std::size_t from) {
  auto it = std::lower_bound(list.begin(), list.end(), static_cast<std::uint32_t>(from));
  return it == list.end() ? npos : *it;
}

void InlinePass::reset() {
  have_brackets_ = have_stars_ = have_unders_ = false;
  memo_q_ = memo_r_ = stop_from_ = stop_at_ = npos;
}

const std::vector<std::uint32_t>& InlinePass::brackets() {
  if (!have_brackets_) {
    have_brackets_ = true;
    brackets_.clear();
    for (std::size_t i = s_.find(']'); i != npos; i = s_.find(']', i + 1))
      brackets_.push_back(static_cast<std::uint32_t>(i));
  }
  return brackets_;
}

// The positions of `mark` ("*" or "_") and of the pairs of it that can close strong text.
void InlinePass::index_marks(char mark) {
  bool& have = mark == '*' ? have_stars_ : have_unders_;
  if (have) return;
  have = true;
  std::vector<std::uint32_t>& all = mark == '*' ? stars_ : unders_;
  std::vector<std::uint32_t>& closers = mark == '*' ? strong_closers_ : under_closers_;
  all.clear(), closers.clear();
  const std::string_view s = s_;
  const std::size_t n = s.size();
  for (std::size_t i = s.find(mark); i != npos; i = s.find(mark, i + 1)) {
    all.push_back(static_cast<std::uint32_t>(i));
    if (i + 1 < n && s[i + 1] == mark && i > 0 && !is_space(code_point_before(s, i)) &&
        (mark == '*' || i + 2 == n || !is_word(cp_at(s, i + 2))))
      closers.push_back(static_cast<std::uint32_t>(i));
  }
}

InlinePass::Match InlinePass::code_span(const Frame& f, std::size_t p) const {
  const std::size_t q = s_.substr(0, f.end).find('`', p + 1);
  if (q == npos || q == p + 1) return {};
  return {Kind::code, p + 1, q, q + 1};
}

InlinePass::Match InlinePass::link(const Frame& f, std::size_t p) {
  const std::size_t q = next_in(brackets(), p + 1);
  if (q == npos || q == p + 1 || q + 1 >= f.end || s_[q + 1] != '(') return {};
  if (q != memo_q_) {
    // Where the address after "](" at q ends (its closing bracket), or npos.
    memo_q_ = q;
    memo_r_ = npos;
    const std::string_view rest = s_.substr(q + 2);
    for (const std::string_view scheme : LINK_SCHEMES) {
      if (!rest.starts_with(scheme)) continue;
      const std::size_t from = q + 2 + scheme.size();
      const std::size_t i = address_stop(from);
      if (i > from && i < s_.size() && s_[i] == ')') memo_r_ = i;
      break;
    }
  }
  if (memo_r_ == npos || memo_r_ >= f.end) return {};
  Match m{Kind::link, p + 1, q, memo_r_ + 1};
  m.url_a = q + 2, m.url_b = memo_r_;
  return m;
}

// Characters that end a bare address, and those it never ends with.
constexpr auto address_ends = [] {
  std::array<bool, 128> t{};
  for (const unsigned char c : std::string_view("<>\"`")) t[c] = true;
  for (unsigned char c = 0; c < 0x80; ++c)
    if (is_ascii_space(c)) t[c] = true;
  return t;
}();
constexpr auto address_trailers = [] {
  std::array<bool, 256> t{};
  for (const unsigned char c : std::string_view(".,;:!?)]'")) t[c] = true;
  return t;
}();

InlinePass::Match InlinePass::bare(const Frame& f, std::size_t p) const {
  const std::string_view at = s_.substr(p, f.end - p);
  std::size_t scheme;
  if (at.starts_with("http://"))
    scheme = 7;
  else if (at.starts_with("https://"))
    scheme = 8;
  else
    return {};
  if (p > f.begin) {
    const char32_t before = code_point_before(s_, p);
    if (is_word(before) || before == '/') return {};
  }
  const std::size_t from = p + scheme;
  std::size_t i = from;
  while (i < f.end) {
    const auto c = static_cast<unsigned char>(s_[i]);
    if (c < 0x80) {
      if (address_ends[c]) break;
      ++i;
      continue;
    }
    std::size_t j = i;
    if (is_space(decode_at(s_, j))) break;
    i = j;
  }
  while (i > from && address_trailers[static_cast<unsigned char>(s_[i - 1])]) --i;
  if (i == from) return {};
  return {Kind::bare, p, i, i};
}

InlinePass::Match InlinePass::strong(const Frame& f, std::size_t p) {
  const char mark = s_[p];
  if (p + 2 >= f.end || s_[p + 1] != mark) return {};
  if (mark == '_' && p > f.begin && is_word(code_point_before(s_, p))) return {};
  if (is_space(cp_at(s_, p + 2))) return {};
  const std::size_t lo = p + 2 + cp_len(s_, p + 2);
  index_marks(mark);
  std::size_t q = next_in(mark == '*' ? strong_closers_ : under_closers_, lo);
  if (q != npos && q + 2 > f.end) q = npos;
  if (q == npos && mark == '_' && f.end >= lo + 2 && f.end < s_.size()) {
    // A closing pair that ends this piece is not followed by anything inside it.
    const std::size_t e = f.end - 2;
    if (s_[e] == '_' && s_[e + 1] == '_' && !is_space(code_point_before(s_, e))) q = e;
  }
  if (q == npos) return {};
  return {Kind::strong, p + 2, q, q + 2};
}

InlinePass::Match InlinePass::emphasis(const Frame& f, std::size_t p) {
  const char mark = s_[p];
  if (p + 1 >= f.end) return {};
  if (mark == '_' && p > f.begin && is_word(code_point_before(s_, p))) return {};
  const char32_t first = cp_at(s_, p + 1);
  if (first == static_cast<char32_t>(mark) || is_space(first)) return {};
  index_marks(mark);
  const std::size_t q = next_in(mark == '*' ? stars_ : unders_, p + 1);
  if (q == npos || q >= f.end || is_space(code_point_before(s_, q))) return {};
  if (mark == '_' && q + 1 < f.end && is_word(cp_at(s_, q + 1))) return {};
  return {Kind::emphasis, p + 1, q, q + 1};
}

InlinePass::Match InlinePass::try_at(const Frame& f, std::size_t p) {
  Match m;
  switch (s_[p]) {
    case '`': return code_span(f, p);
    case '[': return link(f, p);
    case 'h': return bare(f, p);
    case '*':
    case '_': m = strong(f, p); return m.kind != Kind::none ? m : emphasis(f, p);
    default: return {};
  }
}

void InlinePass::write(const Frame& f, std::string_view text, Style style) {
  if (f.scratch)
    scratch_.append(text);
  else
    out_.write(text, style);
}

// Marks each byte of a block that is one of "`[*_", or an "h" before a "t" (or at the
// end of the block): where a construct may open.
constexpr auto openings = [](bytes::Block b) {
  const bytes::Halves marks = bytes::halves((b == '`') | (b == '[') | (b == '*') | (b == '_'));
  const bytes::Halves h = bytes::halves(b == 'h'), t = bytes::halves(b == 't');
  // The mark of the byte after each byte: a shift by one byte, across the halves.
  const std::uint64_t t_after_low = (t.low >> 8) | (t.high << 56), t_after_high = (t.high >> 8) | (0xFFull << 56);
  return bytes::Halves{marks.low | (h.low & t_after_low), marks.high | (h.high & t_after_high)};
};

// The first place from `pos` on where a construct may open ("h" only as "http"), or `end`.
std::size_t next_trigger(std::string_view s, std::size_t pos, std::size_t end) {
  const char* d = s.data();
  // Runs of marks ("[[[[", "****") open at once, without a look at the block.
  if (pos < end && (d[pos] == '`' || d[pos] == '[' || d[pos] == '*' || d[pos] == '_')) return pos;
  for (;; ++pos) {
    pos = bytes::find_first(s.substr(0, end), pos, openings);
    if (pos == end || d[pos] != 'h') return pos;
    if (end - pos >= 7 && d[pos + 1] == 't' && d[pos + 2] == 't' && d[pos + 3] == 'p') return pos;
  }
}

void InlinePass::run(std::string_view s, Style style) {
  if (s.empty()) return;
  s_ = s;
  reset();
  stack_.clear();
  stack_.push_back(Frame{0, s.size(), 0, 0, style, false, false, 0, 0, 0});
  while (!stack_.empty()) {
    bool pushed = false;
    {
      Frame& f = stack_.back();
      while (f.pos < f.end) {
        f.pos = next_trigger(s, f.pos, f.end);
        if (f.pos == f.end) break;
        const Match m = try_at(f, f.pos);
        if (m.kind == Kind::none) {
          ++f.pos;
          continue;
        }
        write(f, s.substr(f.flushed, f.pos - f.flushed), f.style);
        f.pos = f.flushed = m.after;
        const std::string_view inner = s.substr(m.a, m.b - m.a);
        if (m.kind == Kind::code) {
          const Position start = out_.length();
          write(f, inner, Style::code);
          if (!f.scratch && !is_blank(inner))
            out_.out().code.push_back({start, out_.length(), std::string(inner), false});
        } else if (m.kind == Kind::bare) {
          const Position start = out_.length();
          write(f, inner, f.style);
          if (!f.scratch) out_.out().links.push_back({start, out_.length(), std::string(inner), std::string(inner)});
        } else {
          Frame child{m.a, m.b, m.a, m.a, Style::plain, f.scratch, false, 0, 0, 0};
          if (m.kind == Kind::link) {
            child.scratch = child.link = true;
            child.scratch_from = scratch_.size();
            child.url_a = m.url_a, child.url_b = m.url_b;
          } else if (m.kind == Kind::strong) {
            child.style = Style::bold;
          } else {
            child.style = f.style == Style::bold ? Style::bold : Style::italic;
          }
          stack_.push_back(child);  // invalidates f
          pushed = true;
          break;
        }
      }
    }
    if (pushed) continue;
    const Frame& done = stack_.back();
    write(done, s.substr(done.flushed, done.end - done.flushed), done.style);
    // A label's words are written in the surrounding style; inside another label they
    // simply stay in the scratch text.
    if (done.link && !stack_[stack_.size() - 2].scratch) {
      const Style around = stack_[stack_.size() - 2].style;
      const std::string_view shown = std::string_view(scratch_).substr(done.scratch_from);
      const Position start = out_.length();
      out_.write(shown, around);
      out_.out().links.push_back(
          {start, out_.length(), std::string(s.substr(done.url_a, done.url_b - done.url_a)), std::string(shown)});
      scratch_.resize(done.scratch_from);
    }
    stack_.pop_back();
  }
}

// ---------------------------------------------------------------------------------
// Block pass

struct Fence {
  char mark;
  std::size_t length;
  std::size_t indent;  // white-space characters before the mark
};

std::optional<Fence> fence_of(std::string_view line) {
  std::size_t indent = 0;
  const std::size_t i = leading_space(line, &indent);
  if (i >= line.size() || (line[i] != '`' && line[i] != '~')) return std::nullopt;
  const char mark = line[i];
  std::size_t j = i;
  while (j < line.size() && line[j] == mark) ++j;
  if (j - i < 3) return std::nullopt;
  return Fence{mark, j - i, indent};
}

bool closes(std::string_view line, const Fence& fence) {
  const std::string_view t = trim(line);
  return t.size() >= fence.length && t.find_first_not_of(fence.mark) == npos;
}

std::string_view drop_spaces(std::string_view line, std::size_t most) {
  std::size_t i = 0;
  while (i < most && i < line.size() && line[i] == ' ') ++i;
  return line.substr(i);
}

bool is_delimiter_row(std::string_view s) {
  std::size_t i = skip_space(s, 0);
  if (i < s.size() && s[i] == '|') ++i;
  for (;;) {
    i = skip_space(s, i);
    if (i < s.size() && s[i] == ':') ++i;
    const std::size_t dashes = i;
    while (i < s.size() && s[i] == '-') ++i;
    if (i == dashes) return false;
    if (i < s.size() && s[i] == ':') ++i;
    i = skip_space(s, i);
    if (i == s.size()) return true;
    if (s[i] != '|') return false;
    ++i;
    if (skip_space(s, i) == s.size()) return true;
  }
}

// The cells of a table row, each a view into `line` or, where it held a backslash-pipe
// pair, into `storage` (which never grows past the line's size, so no view moves).
void cells_of(std::string_view line, std::vector<std::string_view>& cells, std::string& storage) {
  cells.clear();
  storage.clear();
  storage.reserve(line.size());
  std::string_view t = trim(line);
  if (!t.empty() && t.front() == '|') t.remove_prefix(1);
  if (!t.empty() && t.back() == '|' && !(t.size() >= 2 && t[t.size() - 2] == '\\')) t.remove_suffix(1);
  std::size_t from = 0;
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && !(t[i] == '|' && (i == 0 || t[i - 1] != '\\'))) continue;
    const std::string_view cell = trim(t.substr(from, i - from));
    from = i + 1;
    if (cell.find("\\|") == npos) {
      cells.push_back(cell);
      continue;
    }
    const std::size_t at = storage.size();
    for (std::size_t k = 0; k < cell.size(); ++k) {
      if (cell[k] == '\\' && k + 1 < cell.size() && cell[k + 1] == '|') continue;
      storage.push_back(cell[k]);
    }
    cells.push_back(std::string_view(storage).substr(at));
  }
}

bool is_rule(std::string_view line) {
  std::size_t i = 0;
  while (i < 3 && i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size() || (line[i] != '-' && line[i] != '*' && line[i] != '_')) return false;
  const char c = line[i];
  std::size_t count = 0;
  for (;;) {
    i = skip_space(line, i);
    if (i < line.size() && line[i] == c) {
      ++count, ++i;
      continue;
    }
    break;
  }
  return i == line.size() && count >= 3;
}

// The text of a heading line, or nothing when the line is no heading.
std::optional<std::string_view> heading_of(std::string_view line) {
  std::size_t i = 0;
  while (i < 3 && i < line.size() && line[i] == ' ') ++i;
  const std::size_t hashes = i;
  while (i < line.size() && line[i] == '#') ++i;
  const std::size_t count = i - hashes;
  if (count < 1 || count > 6) return std::nullopt;
  const std::size_t text = skip_space(line, i);
  if (text == i) return std::nullopt;
  std::string_view t = line.substr(text);  // the line has no trailing white space
  const std::size_t run = t.find_last_not_of('#');
  if (run != npos && run + 1 < t.size()) {
    const std::string_view before = trim_end(t.substr(0, run + 1));
    if (before.size() < run + 1 && !before.empty()) t = before;
  }
  return t;
}

struct ItemLine {
  std::size_t indent;  // bytes of leading white space
  std::string_view mark;
  std::size_t body;  // byte offset of the body
};

std::optional<ItemLine> item_of(std::string_view line) {
  const std::size_t i = leading_space(line);
  if (i >= line.size()) return std::nullopt;
  std::size_t j = i;
  std::string_view mark;
  if (line[i] == '-' || line[i] == '*' || line[i] == '+') {
    j = i + 1;
    mark = BULLET;
  } else {
    while (j < line.size()) {
      std::size_t k = j;
      if (!is_digit(decode_at(line, k))) break;
      j = k;
    }
    if (j == i || j >= line.size() || (line[j] != '.' && line[j] != ')')) return std::nullopt;
    ++j;
    mark = line.substr(i, j - i);
  }
  const std::size_t body = skip_space(line, j);
  if (body == j) return std::nullopt;
  return ItemLine{i, mark, body};
}

// A header as the cells after the first row repeat it: its first HEADER_REPEAT_LIMIT code
// points, and an ellipsis where it was cut.
std::string cut_header(std::string_view header) {
  const std::string_view kept = first_code_points(header, HEADER_REPEAT_LIMIT);
  if (kept.size() == header.size()) return std::string(header);
  return std::string(trim_end(kept)) + "\xE2\x80\xA6";
}

// The lines of a text split at LF, read in order with a look at the next one.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) { find_end(); }
  bool more() const { return at_ != npos; }
  std::string_view peek() const { return text_.substr(at_, end_ - at_); }
  std::string_view take() {
    const std::string_view line = peek();
    at_ = end_ == text_.size() ? npos : end_ + 1;
    find_end();
    return line;
  }

 private:
  void find_end() {
    if (at_ == npos) return;
    const void* nl = std::memchr(text_.data() + at_, '\n', text_.size() - at_);
    end_ = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text_.data()) : text_.size();
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

class BlockPass {
 public:
  BlockPass(Rendered& out, std::size_t size) : out_(out, size + size / 2 + 64), inline_(out_) {}
  void run(std::string_view text);

 private:
  void start_line();
  void inline_text(std::string_view s, Style style = Style::plain) { inline_.run(s, style); }
  void fenced(Lines& lines, const Fence& fence);
  void table(std::string_view header_line, Lines& lines);

  Writer out_;
  InlinePass inline_;
  // The table being read: its headers, as repeated after its first row, and one row's cells.
  std::vector<std::string_view> headers_, cells_;
  std::vector<std::string> repeated_;
  std::string header_storage_, cell_storage_;
  // Bytes of header text that cells may still repeat in this message.
  std::size_t header_budget_ = 0;
  bool started_ = false, gap_ = false, in_list_ = false;
};

void BlockPass::start_line() {
  if (started_) out_.write(gap_ ? "\n\n" : "\n");
  started_ = true;
  gap_ = false;
}

void BlockPass::fenced(Lines& lines, const Fence& fence) {
  std::size_t count = 0;
  for (Lines ahead = lines; ahead.more() && !closes(ahead.take(), fence);) ++count;
  start_line();
  const Position start = out_.length();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  out_.write("Code, ");
  out_.write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  out_.write(count == 1 ? " line:\n" : " lines:\n");
  const std::size_t body = out_.bytes();
  for (std::size_t k = 0; k < count; ++k) {
    if (k) out_.write("\n", Style::code);
    out_.write(drop_spaces(lines.take(), fence.indent), Style::code);
  }
  const std::string_view code = out_.since(body);
  const bool blank = is_blank(code);
  std::string text = blank ? std::string() : std::string(code);
  if (count) out_.write("\n");
  out_.write(BLOCK_END);
  if (!blank) out_.out().code.push_back({start, out_.length(), std::move(text), true});
  if (lines.more()) lines.take();  // the closing line
  if (fence.indent == 0) in_list_ = false;
}

void BlockPass::table(std::string_view header_line, Lines& lines) {
  in_list_ = false;
  cells_of(header_line, headers_, header_storage_);
  repeated_.clear();
  for (const std::string_view h : headers_) repeated_.push_back(cut_header(h));
  lines.take();  // the delimiter row
  bool first_row = true;
  while (lines.more() && lines.peek().find('|') != npos && !is_blank(lines.peek())) {
    if (!first_row) gap_ = true;
    cells_of(lines.take(), cells_, cell_storage_);
    for (std::size_t k = 0; k < cells_.size(); ++k) {
      if (cells_[k].empty()) continue;
      start_line();
      if (k < headers_.size()) {
        const std::string_view header = first_row ? headers_[k] : std::string_view(repeated_[k]);
        if (!header.empty() && header.size() <= header_budget_) {
          header_budget_ -= header.size();
          inline_text(header);
          out_.write(": ");
        }
      }
      inline_text(cells_[k]);
    }
    first_row = false;
  }
}

void BlockPass::run(std::string_view text) {
  header_budget_ = std::max(text.size(), HEADER_BUDGET_FLOOR);
  Lines lines(text);
  while (lines.more()) {
    const std::string_view raw = lines.take();
    if (const auto fence = fence_of(raw)) {
      fenced(lines, *fence);
      continue;
    }
    const std::string_view line = trim_end(raw);
    if (line.empty()) {
      if (started_) gap_ = true;
      continue;
    }
    if (lines.more() && is_delimiter_row(lines.peek()) && line.find('|') != npos) {
      table(line, lines);
      continue;
    }
    if (is_rule(line)) continue;
    start_line();
    if (const auto heading = heading_of(line)) {
      inline_text(*heading, Style::bold);
      in_list_ = false;
    } else if (const auto item = item_of(line)) {
      out_.write(line.substr(0, item->indent));
      const Position start = out_.length();
      const std::size_t from = out_.bytes();
      out_.write(item->mark);
      out_.write(" ");
      inline_text(line.substr(item->body));
      out_.out().items.push_back({start, out_.length(), std::string(out_.since(from)), !in_list_});
      in_list_ = true;
    } else {
      inline_text(line);
      in_list_ = in_list_ && leading_space(line) > 0;
    }
  }
  out_.finish();
}

}  // namespace

void Rendered::write(std::string_view text, std::string_view style) {
  if (text.empty()) return;
  if (!runs.empty() && runs.back().style == style)
    runs.back().text.append(text);
  else
    runs.push_back({std::string(text), std::string(style)});
  length += static_cast<Position>(utf16_units(text));
}

std::string Rendered::text() const {
  std::size_t size = 0;
  for (const Run& r : runs) size += r.text.size();
  std::string out;
  out.reserve(size);
  for (const Run& r : runs) out.append(r.text);
  return out;
}

std::string Rendered::between(Position start, Position end) const {
  if (start < 0) start = 0;
  std::string out;
  Position at = 0;
  for (const Run& r : runs) {
    if (at >= end) break;
    const auto n = static_cast<Position>(utf16_units(r.text));
    if (at + n > start) {
      const Position a = std::max<Position>(start - at, 0);
      const Position b = std::min<Position>(end - at, n);
      out.append(between_units(r.text, static_cast<std::size_t>(a), static_cast<std::size_t>(b)));
    }
    at += n;
  }
  return out;
}

std::size_t units(std::string_view text) { return utf16_units(text); }

std::string speaker_line(std::string_view tone) { return std::string(SPEAKER_LINE_PREFIX) + std::string(tone); }

std::string block_label(std::size_t lines) {
  return "Code, " + std::to_string(lines) + (lines == 1 ? " line:" : " lines:");
}

bool has_link_scheme(std::string_view url) {
  return std::any_of(LINK_SCHEMES.begin(), LINK_SCHEMES.end(), [&](std::string_view s) { return url.starts_with(s); });
}

Rendered render_plain(std::string_view text) {
  std::string buffer;
  Rendered r;
  r.write(clean(text, buffer));
  return r;
}

Rendered render(std::string_view text) {
  std::string buffer;
  const std::string_view cleaned = clean(text, buffer);
  Rendered r;
  BlockPass(r, cleaned.size()).run(cleaned);
  return r;
}

}  // namespace vellora::chat
