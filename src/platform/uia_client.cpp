#include "platform/uia_client.h"

#include <chrono>
#include <thread>

namespace vellora::platform {
namespace {

constexpr auto SETTLE_TIME = std::chrono::milliseconds(3000);
constexpr auto SETTLE_POLL = std::chrono::milliseconds(50);

// Reads the state until it differs from `was`, for at most SETTLE_TIME; a failed reading
// never counts as a change, since a control can be briefly unreadable while it redraws.
int settle(UiaElement& element, int pattern_id, int was, std::optional<int> goal) {
  if (goal && was == *goal) return was;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const std::optional<int> now = element.state_of(pattern_id);
    if (now && *now != was) return *now;
    if (std::chrono::steady_clock::now() - start >= SETTLE_TIME) return was;
    std::this_thread::sleep_for(SETTLE_POLL);
  }
}

Acted act(UiaElement& element, int pattern_id, std::optional<int> goal) {
  Acted acted;
  acted.pattern_id = pattern_id;
  if (!element.has_pattern(pattern_id)) return acted;
  acted.was = element.state_of(pattern_id);
  if (!element.call_acting(pattern_id)) {
    acted.was.reset();
    return acted;
  }
  acted.applied = true;
  if (acted.was) acted.now = settle(element, pattern_id, *acted.was, goal);
  return acted;
}

}  // namespace

Acted UiaElement::select() { return act(*this, PATTERN_SELECTION_ITEM, 1); }

Acted UiaElement::toggle() { return act(*this, PATTERN_TOGGLE, std::nullopt); }

Acted UiaElement::expand() { return act(*this, PATTERN_EXPAND_COLLAPSE, 1); }

std::optional<std::string> UiaElement::caret_line(int limit) {
  std::optional<Caret> c = caret(limit);
  if (!c) return std::nullopt;
  return c->line;
}

}  // namespace vellora::platform
