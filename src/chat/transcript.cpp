#include "chat/transcript.h"

#include <iterator>

#include "text/text_units.h"

namespace vellora::chat {

namespace {

// Every non-overlapping place, left to right, where the folded needle occurs in `text`,
// as UTF-16 ranges offset by `offset`. Knuth-Morris-Pratt over folded code points, so a
// long body is read once whatever the needle.
void find_folded(std::string_view text, const std::u32string& needle, const std::vector<std::size_t>& fail,
                 Position offset, std::vector<Range>& out) {
  std::vector<Position> starts;  // UTF-16 start of each of the last needle.size() code points
  starts.resize(needle.size());
  std::size_t matched = 0;
  Position at = 0;
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = fold_case(decode_at(text, i));
    starts[count % needle.size()] = at;
    at += cp >= 0x10000 ? 2 : 1;
    ++count;
    while (matched > 0 && needle[matched] != cp) matched = fail[matched - 1];
    if (needle[matched] == cp) ++matched;
    if (matched == needle.size()) {
      const Position start = starts[(count - needle.size()) % needle.size()];
      out.emplace_back(offset + start, offset + at);
      matched = 0;
    }
  }
}

}  // namespace

SpeakerInfo speaker_info(std::string_view label) {
  for (const Speaker& s : SPEAKERS)
    if (s.label == label) return {s.level, s.kind, std::string(s.display)};
  return {4, Kind::system, std::string(label)};
}

bool is_markdown_kind(Kind kind) { return kind == Kind::claude || kind == Kind::claude_bg || kind == Kind::thinking; }

bool is_working_kind(Kind kind) { return kind == Kind::tool || kind == Kind::tool_result; }

std::string_view tone_of(Kind kind) {
  switch (kind) {
    case Kind::claude:
    case Kind::claude_bg: return "claude";
    case Kind::you:
    case Kind::update: return "you";
    case Kind::error: return "error";
    case Kind::thinking:
    case Kind::tool:
    case Kind::tool_result:
    case Kind::system: return "meta";
  }
  return "meta";
}

std::string line_style(Kind kind) { return speaker_line(tone_of(kind)); }

namespace {

// A message under `label`, with neither its text nor its rendering yet.
Message labelled(std::string_view label) {
  SpeakerInfo info = speaker_info(label);
  Message m;
  m.speaker = std::string(label);
  m.level = info.level;
  m.kind = info.kind;
  m.display = std::move(info.display);
  return m;
}

}  // namespace

Message Message::make(std::string_view label, std::string_view text) {
  Message m = labelled(label);
  m.text = std::string(text);
  m.rendered = is_markdown_kind(m.kind) ? render(text) : render_plain(text);
  return m;
}

bool Transcript::visible(std::size_t index) const {
  if (index >= messages_.size()) return false;
  if (!responses_only) return true;
  const Kind kind = messages_[index].kind;
  if (kind == Kind::thinking) return show_thinking;
  return !is_working_kind(kind);
}

Position Transcript::place_lead(std::size_t index, std::vector<Run>& lead) {
  const Message& m = messages_[index];
  Position start = length_;
  if (!placed_.empty()) {
    lead.push_back({std::string(SEPARATOR), std::string(PLAIN)});
    start += static_cast<Position>(SEPARATOR.size());
  }
  lead.push_back({m.display, line_style(m.kind)});
  lead.push_back({"\n", std::string(PLAIN)});
  const Position body = start + static_cast<Position>(units(m.display)) + 1;
  length_ = body + m.rendered.length;
  placed_.push_back({index, start, length_});
  starts_.push_back(start);
  return body;
}

void Transcript::place(std::size_t index, std::vector<Run>& runs) {
  const Position body = place_lead(index, runs);
  const Rendered& r = messages_[index].rendered;
  runs.insert(runs.end(), r.runs.begin(), r.runs.end());
  for (const Link& l : r.links) links_.push_back({body + l.start, body + l.end, index, l});
  for (const Code& c : r.code) code_.push_back({body + c.start, body + c.end, index, c});
  for (const Item& it : r.items) items_.push_back({body + it.start, body + it.end, index, it});
}

std::optional<std::vector<Run>> Transcript::add(std::string_view label, std::string_view text) {
  messages_.push_back(Message::make(label, text));
  const std::size_t index = messages_.size() - 1;
  if (!visible(index)) return std::nullopt;
  std::vector<Run> runs;
  place(index, runs);
  return runs;
}

std::optional<std::deque<Run>> Transcript::add(std::string_view label, Prepared&& ready) {
  Message m = labelled(label);
  if (!is_markdown_kind(m.kind)) {
    // Rendered as markdown, which this speaker's messages are not: made again as written.
    auto runs = add(label, ready.text);
    if (!runs) return std::nullopt;
    return std::deque<Run>(std::make_move_iterator(runs->begin()), std::make_move_iterator(runs->end()));
  }
  m.text = std::move(ready.text);
  m.rendered = std::move(ready.rendered);
  messages_.push_back(std::move(m));
  const std::size_t index = messages_.size() - 1;
  if (!visible(index)) return std::nullopt;
  std::vector<Run> lead;
  const Position body = place_lead(index, lead);
  auto shift = [&](auto& from, auto& to) {
    to.reserve(to.size() + from.size());
    for (auto& a : from) {
      a.start += body, a.end += body, a.message = index;
      to.push_back(std::move(a));
    }
  };
  shift(ready.links, links_);
  shift(ready.code, code_);
  shift(ready.items, items_);
  std::deque<Run> runs = std::move(ready.runs);
  for (auto it = lead.rbegin(); it != lead.rend(); ++it) runs.push_front(std::move(*it));
  return runs;
}

Prepared prepare(std::string text) {
  Prepared p;
  p.rendered = render(text);
  p.text = std::move(text);
  const Rendered& r = p.rendered;
  p.runs.assign(r.runs.begin(), r.runs.end());
  p.links.reserve(r.links.size());
  for (const Link& l : r.links) p.links.push_back({l.start, l.end, 0, l});
  p.code.reserve(r.code.size());
  for (const Code& c : r.code) p.code.push_back({c.start, c.end, 0, c});
  p.items.reserve(r.items.size());
  for (const Item& it : r.items) p.items.push_back({it.start, it.end, 0, it});
  p.spoken = r.text();
  return p;
}

bool Transcript::rewrite(std::string_view label, std::string_view before, std::string_view after) {
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if (it->speaker == label && it->text == before) {
      *it = Message::make(label, after);
      return true;
    }
  }
  return false;
}

void Transcript::extend(const std::vector<std::pair<std::string, std::string>>& pairs) {
  for (const auto& [label, text] : pairs) messages_.push_back(Message::make(label, text));
}

void Transcript::clear_registers() {
  placed_.clear();
  starts_.clear();
  links_.clear();
  code_.clear();
  items_.clear();
  length_ = 0;
}

void Transcript::clear() {
  messages_.clear();
  clear_registers();
}

std::vector<Run> Transcript::layout() {
  clear_registers();
  std::vector<Run> runs;
  for (std::size_t i = 0; i < messages_.size(); ++i)
    if (visible(i)) place(i, runs);
  return runs;
}

std::optional<std::size_t> Transcript::message_at(Position position) const {
  if (placed_.empty()) return std::nullopt;
  auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
  if (it == starts_.begin()) return std::nullopt;
  return placed_[static_cast<std::size_t>(it - starts_.begin()) - 1].index;
}

std::vector<Stop> Transcript::message_stops(std::optional<int> level) const {
  std::vector<Stop> out;
  for (const Placed& p : placed_) {
    const Message& m = messages_[p.index];
    if (!level || m.level == *level) out.emplace_back(p.start, m.display);
  }
  return out;
}

std::vector<Stop> Transcript::item_stops(bool firsts) const {
  std::vector<Stop> out;
  for (const ItemAnchor& a : items_)
    if (!firsts || a.item.first) out.emplace_back(a.start, a.item.text);
  return out;
}

std::vector<Range> Transcript::matches(std::string_view needle) const {
  std::vector<Range> out;
  std::u32string folded;
  {
    std::size_t i = 0;
    while (i < needle.size()) folded.push_back(fold_case(decode_at(needle, i)));
  }
  if (folded.empty()) return out;
  std::vector<std::size_t> fail(folded.size(), 0);
  for (std::size_t i = 1, k = 0; i < folded.size(); ++i) {
    while (k > 0 && folded[i] != folded[k]) k = fail[k - 1];
    if (folded[i] == folded[k]) ++k;
    fail[i] = k;
  }
  for (const Placed& p : placed_) {
    const Message& m = messages_[p.index];
    find_folded(m.display, folded, fail, p.start, out);
    const Position body = p.start + static_cast<Position>(units(m.display)) + 1;
    find_folded(m.rendered.text(), folded, fail, body, out);
  }
  return out;
}

Position Transcript::start_of(std::size_t index) const {
  if (placed_.empty()) return 0;
  auto it = std::lower_bound(placed_.begin(), placed_.end(), index,
                             [](const Placed& p, std::size_t i) { return p.index < i; });
  return it == placed_.end() ? placed_.back().start : it->start;
}

std::optional<Position> Transcript::response_start() const {
  if (placed_.empty()) return std::nullopt;
  const Placed* reply = nullptr;
  const Placed* thinking = nullptr;
  for (const Placed& p : placed_) {
    const Kind kind = messages_[p.index].kind;
    if (kind == Kind::claude) reply = &p;
    if (kind == Kind::thinking) thinking = &p;
  }
  if (thinking && (!reply || thinking->start > reply->start)) return thinking->start;
  if (reply) return reply->start;
  return placed_.back().start;
}

namespace {

template <class T>
std::optional<Anchor<T>> anchor_at(const std::vector<Anchor<T>>& anchors, Position position) {
  for (const auto& a : anchors)
    if (a.start <= position && position < a.end) return a;
  for (const auto& a : anchors)
    if (a.end == position) return a;
  return std::nullopt;
}

}  // namespace

std::optional<LinkAnchor> Transcript::link_at(Position position) const { return anchor_at(links_, position); }

std::optional<CodeAnchor> Transcript::code_at(Position position) const { return anchor_at(code_, position); }

}  // namespace vellora::chat
