#include "chat/markdown.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "text/text_units.h"

namespace vellora::chat {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Where a run of text began: the run's index and the byte offset inside it. Only the
// last run ever grows, so a mark stays valid while writing goes on.
struct Mark {
  std::size_t run;
  std::size_t offset;
};

Mark mark_of(const Rendered& r) {
  if (r.runs.empty()) return {0, 0};
  return {r.runs.size() - 1, r.runs.back().text.size()};
}

std::string text_since(const Rendered& r, Mark m) {
  std::string out;
  for (std::size_t i = m.run; i < r.runs.size(); ++i)
    out.append(r.runs[i].text, i == m.run ? std::min(m.offset, r.runs[i].text.size()) : 0);
  return out;
}

std::size_t cp_len(std::string_view s, std::size_t i) {
  std::size_t j = i;
  decode_at(s, j);
  return j - i;
}

char32_t cp_at(std::string_view s, std::size_t i) { return decode_at(s, i); }

// Byte offset just after the white space that starts at `i`.
std::size_t skip_space(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    std::size_t j = i;
    if (!is_space(decode_at(s, j))) break;
    i = j;
  }
  return i;
}

// Number of code points of white space at the start of `s`, and where it ends.
std::size_t leading_space(std::string_view s, std::size_t* count = nullptr) {
  std::size_t i = 0;
  std::size_t n = 0;
  while (i < s.size()) {
    std::size_t j = i;
    if (!is_space(decode_at(s, j))) break;
    i = j;
    ++n;
  }
  if (count) *count = n;
  return i;
}

// Line ends become LF; control characters other than tab and LF go; malformed UTF-8
// becomes U+FFFD so every later count agrees with what the control shows.
std::string clean(std::string_view raw) {
  std::string text = valid_utf8(raw);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\t' || c == '\n' || (c >= 0x20 && c != 0x7F)) {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------
// Inline pass

class InlinePass {
 public:
  // Writes the inline markdown of `s` in `style` into `out`.
  void run(std::string_view s, std::string_view style, Rendered& out);

 private:
  enum class Kind { none, code, link, bare, strong, emphasis };
  struct Match {
    Kind kind = Kind::none;
    std::size_t a = 0, b = 0;  // content (code, label, address, inner text)
    std::size_t after = 0;     // where scanning goes on
    std::size_t url_a = 0, url_b = 0;
  };
  struct Frame {
    std::size_t begin, end, pos, flushed;
    std::string_view style;
    Rendered* out;
    std::unique_ptr<Rendered> scratch;  // set for a link label
    std::string url;
  };

  void index();
  Match try_at(const Frame& f, std::size_t p);
  Match code_span(const Frame& f, std::size_t p) const;
  Match link(const Frame& f, std::size_t p);
  Match bare(const Frame& f, std::size_t p) const;
  Match strong(const Frame& f, std::size_t p) const;
  Match emphasis(const Frame& f, std::size_t p) const;
  // The first ')' or white space at or after `from` (or the end).
  std::size_t address_stop(std::size_t from);
  static std::size_t next_in(const std::vector<std::uint32_t>& list, std::size_t from);

  std::string_view s_;
  // Sorted byte positions in `s_` of what closes each construct, built once a piece so
  // that no failed opening ever scans ahead more than a bisection.
  std::vector<std::uint32_t> brackets_, stars_, unders_, strong_closers_, under_closers_;
  std::size_t memo_q_ = npos, memo_r_ = npos;
  std::size_t stop_from_ = npos, stop_at_ = npos;
};

std::size_t InlinePass::address_stop(std::size_t from) {
  // Every start inside the stretch measured last stops where it stopped: an address that
  // never closes is walked once, however many openings point into it.
  if (stop_from_ != npos && from >= stop_from_ && from <= stop_at_) return stop_at_;
  std::size_t i = from;
  while (i < s_.size() && s_[i] != ')') {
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

void InlinePass::index() {
  brackets_.clear(), stars_.clear(), unders_.clear(), strong_closers_.clear(), under_closers_.clear();
  memo_q_ = memo_r_ = stop_from_ = stop_at_ = npos;
  const std::string_view s = s_;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == ']') {
      brackets_.push_back(static_cast<std::uint32_t>(i));
    } else if (c == '*') {
      stars_.push_back(static_cast<std::uint32_t>(i));
      if (i + 1 < n && s[i + 1] == '*' && i > 0 && !is_space(code_point_before(s, i)))
        strong_closers_.push_back(static_cast<std::uint32_t>(i));
    } else if (c == '_') {
      unders_.push_back(static_cast<std::uint32_t>(i));
      if (i + 1 < n && s[i + 1] == '_' && i > 0 && !is_space(code_point_before(s, i)) &&
          (i + 2 == n || !is_word(cp_at(s, i + 2))))
        under_closers_.push_back(static_cast<std::uint32_t>(i));
    }
  }
}

InlinePass::Match InlinePass::code_span(const Frame& f, std::size_t p) const {
  const std::size_t q = s_.substr(0, f.end).find('`', p + 1);
  if (q == npos || q == p + 1) return {};
  return {Kind::code, p + 1, q, q + 1};
}

InlinePass::Match InlinePass::link(const Frame& f, std::size_t p) {
  const std::size_t q = next_in(brackets_, p + 1);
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
    std::size_t j = i;
    const char32_t c = decode_at(s_, j);
    if (is_space(c) || c == '<' || c == '>' || c == '"' || c == '`') break;
    i = j;
  }
  while (i > from && std::string_view(".,;:!?)]'").find(s_[i - 1]) != npos) --i;
  if (i == from) return {};
  return {Kind::bare, p, i, i};
}

InlinePass::Match InlinePass::strong(const Frame& f, std::size_t p) const {
  const char mark = s_[p];
  if (p + 2 >= f.end || s_[p + 1] != mark) return {};
  if (mark == '_' && p > f.begin && is_word(code_point_before(s_, p))) return {};
  if (is_space(cp_at(s_, p + 2))) return {};
  const std::size_t lo = p + 2 + cp_len(s_, p + 2);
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

InlinePass::Match InlinePass::emphasis(const Frame& f, std::size_t p) const {
  const char mark = s_[p];
  if (p + 1 >= f.end) return {};
  if (mark == '_' && p > f.begin && is_word(code_point_before(s_, p))) return {};
  const char32_t first = cp_at(s_, p + 1);
  if (first == static_cast<char32_t>(mark) || is_space(first)) return {};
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

void InlinePass::run(std::string_view s, std::string_view style, Rendered& out) {
  if (s.empty()) return;
  s_ = s;
  index();
  static constexpr auto triggers = [] {
    std::array<bool, 256> t{};
    for (const unsigned char c : std::string_view("`[h*_")) t[c] = true;
    return t;
  }();
  std::vector<Frame> stack;
  stack.push_back(Frame{0, s.size(), 0, 0, style, &out, nullptr, {}});
  while (!stack.empty()) {
    bool pushed = false;
    {
      Frame& f = stack.back();
      while (f.pos < f.end) {
        if (!triggers[static_cast<unsigned char>(s[f.pos])]) {
          ++f.pos;
          continue;
        }
        const Match m = try_at(f, f.pos);
        if (m.kind == Kind::none) {
          ++f.pos;
          continue;
        }
        f.out->write(s.substr(f.flushed, f.pos - f.flushed), f.style);
        f.pos = f.flushed = m.after;
        const std::string_view inner = s.substr(m.a, m.b - m.a);
        if (m.kind == Kind::code) {
          const Position start = f.out->length;
          f.out->write(inner, CODE);
          if (!is_blank(inner)) f.out->code.push_back({start, f.out->length, std::string(inner), false});
        } else if (m.kind == Kind::bare) {
          const Position start = f.out->length;
          f.out->write(inner, f.style);
          f.out->links.push_back({start, f.out->length, std::string(inner), std::string(inner)});
        } else {
          Frame child{m.a, m.b, m.a, m.a, PLAIN, f.out, nullptr, {}};
          if (m.kind == Kind::link) {
            child.scratch = std::make_unique<Rendered>();
            child.out = child.scratch.get();
            child.url = std::string(s.substr(m.url_a, m.url_b - m.url_a));
          } else if (m.kind == Kind::strong) {
            child.style = BOLD;
          } else {
            child.style = f.style == BOLD ? BOLD : ITALIC;
          }
          stack.push_back(std::move(child));  // invalidates f
          pushed = true;
          break;
        }
      }
    }
    if (pushed) continue;
    Frame done = std::move(stack.back());
    stack.pop_back();
    done.out->write(s.substr(done.flushed, done.end - done.flushed), done.style);
    if (done.scratch) {
      Frame& parent = stack.back();
      const std::string shown = done.scratch->text();
      const Position start = parent.out->length;
      parent.out->write(shown, parent.style);
      parent.out->links.push_back({start, parent.out->length, std::move(done.url), shown});
    }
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

std::vector<std::string> cells_of(std::string_view line) {
  std::string_view t = trim(line);
  if (!t.empty() && t.front() == '|') t.remove_prefix(1);
  if (!t.empty() && t.back() == '|' && !(t.size() >= 2 && t[t.size() - 2] == '\\')) t.remove_suffix(1);
  std::vector<std::string> cells;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && !(t[i] == '|' && (i == 0 || t[i - 1] != '\\'))) continue;
    const std::string_view cell = trim(t.substr(from, i - from));
    std::string c;
    for (std::size_t k = 0; k < cell.size(); ++k) {
      if (cell[k] == '\\' && k + 1 < cell.size() && cell[k + 1] == '|') continue;
      c.push_back(cell[k]);
    }
    cells.push_back(std::move(c));
    from = i + 1;
  }
  return cells;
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
  std::string mark;
  std::size_t body;  // byte offset of the body
};

std::optional<ItemLine> item_of(std::string_view line) {
  const std::size_t i = leading_space(line);
  if (i >= line.size()) return std::nullopt;
  std::size_t j = i;
  std::string mark;
  if (line[i] == '-' || line[i] == '*' || line[i] == '+') {
    j = i + 1;
    mark = std::string(BULLET);
  } else {
    while (j < line.size()) {
      std::size_t k = j;
      if (!is_digit(decode_at(line, k))) break;
      j = k;
    }
    if (j == i || j >= line.size() || (line[j] != '.' && line[j] != ')')) return std::nullopt;
    ++j;
    mark = std::string(line.substr(i, j - i));
  }
  const std::size_t body = skip_space(line, j);
  if (body == j) return std::nullopt;
  return ItemLine{i, std::move(mark), body};
}

// A header as the cells after the first row repeat it: its first HEADER_REPEAT_LIMIT code
// points, and an ellipsis where it was cut.
std::string cut_header(std::string_view header) {
  const std::string_view kept = first_code_points(header, HEADER_REPEAT_LIMIT);
  if (kept.size() == header.size()) return std::string(header);
  return std::string(trim_end(kept)) + "\xE2\x80\xA6";
}

class BlockPass {
 public:
  explicit BlockPass(Rendered& out) : out_(out) {}
  void run(std::string_view text);

 private:
  void start_line();
  void inline_text(std::string_view s, std::string_view style = PLAIN) { inline_.run(s, style, out_); }

  Rendered& out_;
  InlinePass inline_;
  // Bytes of header text that cells may still repeat in this message.
  std::size_t header_budget_ = 0;
  bool started_ = false, gap_ = false, in_list_ = false;
};

void BlockPass::start_line() {
  if (started_) out_.write(gap_ ? "\n\n" : "\n");
  started_ = true;
  gap_ = false;
}

void BlockPass::run(std::string_view text) {
  header_budget_ = std::max(text.size(), HEADER_BUDGET_FLOOR);
  std::vector<std::string_view> lines;
  for (std::size_t from = 0;;) {
    const std::size_t nl = text.find('\n', from);
    lines.push_back(text.substr(from, nl == npos ? npos : nl - from));
    if (nl == npos) break;
    from = nl + 1;
  }
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view raw = lines[i];
    if (const auto fence = fence_of(raw)) {
      std::size_t j = i + 1;
      std::vector<std::string_view> body;
      while (j < lines.size() && !closes(lines[j], *fence)) body.push_back(drop_spaces(lines[j++], fence->indent));
      i = j + 1;  // past the closing line (or the end)
      start_line();
      const Position start = out_.length;
      out_.write(block_label(body.size()) + "\n");
      std::string joined;
      for (std::size_t k = 0; k < body.size(); ++k) {
        if (k) joined.push_back('\n');
        joined.append(body[k]);
      }
      if (!body.empty()) {
        out_.write(joined, CODE);
        out_.write("\n");
      }
      out_.write(BLOCK_END);
      if (!is_blank(joined)) out_.code.push_back({start, out_.length, std::move(joined), true});
      if (fence->indent == 0) in_list_ = false;
      continue;
    }
    const std::string_view line = trim_end(raw);
    if (line.empty()) {
      if (started_) gap_ = true;
      ++i;
      continue;
    }
    if (line.find('|') != npos && i + 1 < lines.size() && is_delimiter_row(lines[i + 1])) {
      in_list_ = false;
      const std::vector<std::string> headers = cells_of(line);
      std::vector<std::string> repeated;
      for (const std::string& h : headers) repeated.push_back(cut_header(h));
      i += 2;
      bool first_row = true;
      while (i < lines.size() && lines[i].find('|') != npos && !is_blank(lines[i])) {
        if (!first_row) gap_ = true;
        const std::vector<std::string> cells = cells_of(lines[i]);
        for (std::size_t k = 0; k < cells.size(); ++k) {
          if (cells[k].empty()) continue;
          start_line();
          const std::string* header = k < headers.size() ? first_row ? &headers[k] : &repeated[k] : nullptr;
          if (header && !header->empty() && header->size() <= header_budget_) {
            header_budget_ -= header->size();
            inline_text(*header);
            out_.write(": ");
          }
          inline_text(cells[k]);
        }
        first_row = false;
        ++i;
      }
      continue;
    }
    ++i;
    if (is_rule(line)) continue;
    start_line();
    if (const auto heading = heading_of(line)) {
      inline_text(*heading, BOLD);
      in_list_ = false;
    } else if (const auto item = item_of(line)) {
      out_.write(line.substr(0, item->indent));
      const Position start = out_.length;
      const Mark mark = mark_of(out_);
      out_.write(item->mark + " ");
      inline_text(line.substr(item->body));
      out_.items.push_back({start, out_.length, text_since(out_, mark), !in_list_});
      in_list_ = true;
    } else {
      inline_text(line);
      in_list_ = in_list_ && leading_space(line) > 0;
    }
  }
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
  Rendered r;
  r.write(clean(text));
  return r;
}

Rendered render(std::string_view text) {
  Rendered r;
  BlockPass(r).run(clean(text));
  return r;
}

}  // namespace vellora::chat
