// The system's accessibility events as a screen reader receives them: every system and
// object event of every process, delivered raw to the caller on a thread of the hook's own.
// What a window is (its root, class and title) is asked of desktop_windows.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vellora::platform {

// One event as it arrived: its number, the window it concerns, its object and child ids.
struct RawWinEvent {
  std::uint32_t event = 0;
  std::uintptr_t window = 0;
  std::int32_t object = 0;
  std::int32_t child = 0;
};

// Numbers of the events the callers treat apart.
inline constexpr std::uint32_t EVENT_FOREGROUND = 3;
inline constexpr std::uint32_t EVENT_FOCUS = 0x8005;
inline constexpr std::uint32_t EVENT_LOCATION_CHANGE = 0x800B;

class WinEventHook {
 public:
  using Deliver = std::function<void(const RawWinEvent&)>;
  // Starts the hook on a thread named "focus-log-hooks" and waits up to `wait` for it to be
  // set. `deliver` runs on that thread for each event; it must be quick and must not call
  // UI Automation (which would re-enter it).
  WinEventHook(Deliver deliver, std::chrono::milliseconds wait);
  // Stops the hook, waiting up to 2 seconds for its thread.
  ~WinEventHook();
  WinEventHook(const WinEventHook&) = delete;
  WinEventHook& operator=(const WinEventHook&) = delete;

  // Whether the hook was set.
  bool hooked() const;
  // Ends the hook's thread, waiting up to `wait` for it; a second call does nothing.
  void stop(std::chrono::milliseconds wait);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vellora::platform
