// Long messages rendered before they reach the GUI thread. The thread that receives a long
// reply renders its markdown there (`put`), with everything the conversation view needs
// of it; the GUI thread then takes it whole (`take`), so the one pass that brings the
// message neither renders nor copies its body. Whatever is not taken in time is simply
// rendered again on the GUI thread, with the same result.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "chat/transcript.h"

namespace vellora::chat {

// The shortest message rendered ahead: a shorter one renders on the GUI thread in about a
// millisecond.
inline constexpr std::size_t RENDER_AHEAD_FROM = 64 * 1024;
// The most messages held for the GUI thread; a message never taken (its event dropped)
// gives way to later ones.
inline constexpr std::size_t RENDER_AHEAD_HELD = 8;

// The hand-off between the receiving thread and the GUI thread. Thread-safe.
class RenderedAhead {
 public:
  // Renders `text` on the calling thread and holds it, when it is at least RENDER_AHEAD_FROM
  // bytes long.
  void put(std::string_view text);
  // The earliest held rendering of exactly `text`, no longer held; nothing when there is none.
  std::optional<Prepared> take(std::string_view text);
  // How many renderings are held, and how many were taken so far.
  std::size_t held() const;
  std::size_t taken() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Prepared> held_;
  std::size_t taken_ = 0;
};

}  // namespace vellora::chat
