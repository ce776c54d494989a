// One conversation as an ordered list of messages under speaker labels, and where in the
// conversation view's text (rich edit positions, UTF-16 code units) every shown message,
// link, code item and list item sits. The view appends the runs `add` returns, or loads
// the whole `layout`; every navigation, link, code and search question is answered here.
// GUI thread only; no locks.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chat/markdown.h"

namespace vellora::chat {

// What a speaker's messages are: how they are rendered, toned and shown.
enum class Kind { claude, claude_bg, you, thinking, tool, tool_result, system, error, update };

// Every speaker the program writes under.
enum class Who {
  claude,
  you,
  you_remotely,
  thinking,
  tool,
  tool_result,
  system,
  error,
  update,
  claude_bg,
  thinking_bg,
  tool_bg,
  tool_result_bg,
  self_drive,
};

// What stands between two shown messages (it belongs to the gap before the later one).
inline constexpr std::string_view SEPARATOR = "\n\n";

struct SpeakerInfo {
  int level = 4;  // 2 Claude's replies, 3 the user's messages and update lines, 4 the rest
  Kind kind = Kind::system;
  std::string display;  // the speaker line shown and spoken
  bool operator==(const SpeakerInfo&) const = default;
};

// One row of the speaker table.
struct Speaker {
  Who who;
  std::string_view label;  // the label as conversations are written and saved
  int level;
  Kind kind;
  std::string_view display;
};

// Every speaker label the program uses, in the order of `Who`.
inline constexpr std::array<Speaker, 14> SPEAKERS = {{
    {Who::claude, "Claude", 2, Kind::claude, "Claude"},
    {Who::you, "You", 3, Kind::you, "You"},
    {Who::you_remotely, "You, remotely", 3, Kind::you, "You, remotely"},
    {Who::thinking, "Claude (thinking)", 4, Kind::thinking, "Claude is thinking"},
    {Who::tool, "Claude (tool)", 4, Kind::tool, "Claude, tool request"},
    {Who::tool_result, "Tool result", 4, Kind::tool_result, "Tool result"},
    {Who::system, "System", 4, Kind::system, "System"},
    {Who::error, "Error", 4, Kind::error, "Error"},
    {Who::update, "Vellora update", 3, Kind::update, "Vellora update"},
    {Who::claude_bg, "Claude (background)", 2, Kind::claude_bg, "Claude, background update"},
    {Who::thinking_bg, "Claude (background thinking)", 4, Kind::thinking, "Claude is thinking (background)"},
    {Who::tool_bg, "Claude (background tool)", 4, Kind::tool, "Claude, background tool request"},
    {Who::tool_result_bg, "Tool result (background)", 4, Kind::tool_result, "Tool result (background)"},
    {Who::self_drive, "Self Drive", 4, Kind::system, "Self Drive"},
}};

// The label a speaker's messages are written under.
constexpr std::string_view label_of(Who who) { return SPEAKERS[static_cast<std::size_t>(who)].label; }

// The table's entry for `label`; any other label is a level 4 system message shown under
// the label itself.
SpeakerInfo speaker_info(std::string_view label);

// Whether a kind's messages are rendered as markdown (Claude's, in the foreground or not,
// and thinking).
bool is_markdown_kind(Kind kind);

// Whether a kind is hidden when only responses are shown (tool requests and results).
bool is_working_kind(Kind kind);

// The speaker line's tone for a kind: "claude", "you", "error" or "meta".
std::string_view tone_of(Kind kind);

// The speaker line's style tag for a kind.
std::string line_style(Kind kind);

struct Message {
  std::string speaker;  // the label passed in
  std::string text;     // the raw text passed in
  int level = 4;
  Kind kind = Kind::system;
  std::string display;
  Rendered rendered;

  // A new message, rendered once by its kind.
  static Message make(std::string_view label, std::string_view text);
  // What is heard of the message: its shown body, without the speaker line.
  std::string spoken() const { return rendered.text(); }
};

// A shown message: its index in the message list, where its speaker line begins and
// where its body ends.
struct Placed {
  std::size_t index = 0;
  Position start = 0;
  Position end = 0;
  bool operator==(const Placed&) const = default;
};

// A link, code item or list item of a shown message, at transcript positions.
template <class T>
struct Anchor {
  Position start = 0;
  Position end = 0;
  std::size_t message = 0;
  T item;
  bool operator==(const Anchor&) const = default;
};
using LinkAnchor = Anchor<Link>;
using CodeAnchor = Anchor<Code>;
using ItemAnchor = Anchor<Item>;

// A navigation stop: a position and the text spoken there.
using Stop = std::pair<Position, std::string>;
// A search match: start and end.
using Range = std::pair<Position, Position>;

// A message's markdown rendered away from the GUI thread (chat/render_ahead.h), with the
// copies of it that showing it takes, made there too.
struct Prepared {
  std::string text;               // the message as written
  Rendered rendered;              // `render(text)`
  std::deque<Run> runs;           // the rendered runs again, for the view to draw
  std::vector<LinkAnchor> links;  // the rendering's links, code and list items as anchors at
  std::vector<CodeAnchor> code;   // positions in the body, of no message yet
  std::vector<ItemAnchor> items;
  std::string spoken;  // `rendered.text()`
};

// Renders `text` as markdown with those copies; on any thread.
Prepared prepare(std::string text);

class Transcript {
 public:
  // The filters; the view sets them and then redraws with `layout`.
  bool responses_only = false;
  bool show_thinking = false;

  // Appends a message; when the filters show it, places it after everything on screen and
  // returns its runs (led by the separator unless it is the first shown message).
  std::optional<std::vector<Run>> add(std::string_view label, std::string_view text);
  // The same as `add(label, ready.text)`, taking the rendering `prepare` made of the text
  // elsewhere (for a speaker whose messages are markdown): nothing of the body is rendered
  // or copied here, and its runs come in the deque they were prepared in.
  std::optional<std::deque<Run>> add(std::string_view label, Prepared&& ready);
  // Gives the latest message under `label` whose text is `before` the text `after`; false
  // when there is none. Nothing is placed: the view redraws with `layout`.
  bool rewrite(std::string_view label, std::string_view before, std::string_view after);
  // Appends messages without placing them (a resumed conversation, drawn next by `layout`).
  void extend(const std::vector<std::pair<std::string, std::string>>& pairs);
  // Forgets every message and register.
  void clear();
  // Places every shown message afresh and returns all their runs, to load as one document.
  std::vector<Run> layout();

  // Whether message `index` is shown under the filters.
  bool visible(std::size_t index) const;
  // The shown message whose speaker line begins at or before `position` (the last such).
  std::optional<std::size_t> message_at(Position position) const;
  // (start, display form) of every shown message, or of those of `level`.
  std::vector<Stop> message_stops(std::optional<int> level = std::nullopt) const;
  // (start, item text) of every list item on screen, or of those that begin a list.
  std::vector<Stop> item_stops(bool firsts = false) const;
  // (start, end) of every place `needle` is shown, without regard to case.
  std::vector<Range> matches(std::string_view needle) const;
  // Where message `index` starts on screen, or the next shown one after it.
  Position start_of(std::size_t index) const;
  // Where the reply to read starts: the latest reply, or thinking after it.
  std::optional<Position> response_start() const;
  // The link or code item at a position (inside it, or else ending there).
  std::optional<LinkAnchor> link_at(Position position) const;
  std::optional<CodeAnchor> code_at(Position position) const;

  const std::deque<Message>& messages() const { return messages_; }
  const std::vector<Placed>& placed() const { return placed_; }
  const std::vector<LinkAnchor>& links() const { return links_; }
  const std::vector<CodeAnchor>& code() const { return code_; }
  const std::vector<ItemAnchor>& items() const { return items_; }
  Position length() const { return length_; }

 private:
  // Registers message `index` after everything placed, without its anchors, appends what
  // leads its body to `lead` (the separator unless it is the first shown, its speaker line
  // and that line's end) and answers where its body starts.
  Position place_lead(std::size_t index, std::vector<Run>& lead);
  // Places message `index`, anchors included, and appends all its runs to `runs`.
  void place(std::size_t index, std::vector<Run>& runs);
  void clear_registers();

  std::deque<Message> messages_;
  std::vector<Placed> placed_;
  std::vector<Position> starts_;
  std::vector<LinkAnchor> links_;
  std::vector<CodeAnchor> code_;
  std::vector<ItemAnchor> items_;
  Position length_ = 0;
};

// The first stop that starts strictly after `position`.
template <class T>
std::optional<std::pair<Position, T>> next_stop(const std::vector<std::pair<Position, T>>& stops, Position position) {
  auto it = std::upper_bound(stops.begin(), stops.end(), position,
                             [](Position p, const std::pair<Position, T>& s) { return p < s.first; });
  if (it == stops.end()) return std::nullopt;
  return *it;
}

// The last stop that starts strictly before `position`.
template <class T>
std::optional<std::pair<Position, T>> previous_stop(const std::vector<std::pair<Position, T>>& stops,
                                                    Position position) {
  auto it = std::lower_bound(stops.begin(), stops.end(), position,
                             [](const std::pair<Position, T>& s, Position p) { return s.first < p; });
  if (it == stops.begin()) return std::nullopt;
  return *std::prev(it);
}

// The anchors of message `message`, and true; or, with no message given, those of the
// latest message that has any, and false.
template <class T>
std::pair<std::vector<Anchor<T>>, bool> scoped(const std::vector<Anchor<T>>& anchors,
                                               std::optional<std::size_t> message) {
  const bool given = message.has_value();
  if (!given) {
    if (anchors.empty()) return {{}, false};
    message = anchors.back().message;
  }
  std::vector<Anchor<T>> out;
  for (const auto& a : anchors)
    if (a.message == *message) out.push_back(a);
  return {std::move(out), given};
}

}  // namespace vellora::chat
