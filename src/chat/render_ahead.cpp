#include "chat/render_ahead.h"

#include <utility>

namespace vellora::chat {

void RenderedAhead::put(std::string_view text) {
  if (text.size() < RENDER_AHEAD_FROM) return;
  Prepared p = prepare(std::string(text));
  const std::lock_guard lock(mutex_);
  if (held_.size() >= RENDER_AHEAD_HELD) held_.pop_front();
  held_.push_back(std::move(p));
}

std::optional<Prepared> RenderedAhead::take(std::string_view text) {
  if (text.size() < RENDER_AHEAD_FROM) return std::nullopt;
  std::optional<Prepared> out;
  {
    const std::lock_guard lock(mutex_);
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->text != text) continue;
      out = std::move(*it);
      held_.erase(it);
      ++taken_;
      break;
    }
  }
  return out;
}

std::size_t RenderedAhead::held() const {
  const std::lock_guard lock(mutex_);
  return held_.size();
}

std::size_t RenderedAhead::taken() const {
  const std::lock_guard lock(mutex_);
  return taken_;
}

}  // namespace vellora::chat
