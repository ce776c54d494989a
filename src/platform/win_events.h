// The system's accessibility events as a screen reader receives them: every system and
// object event of every process, delivered raw to the caller on a thread of the hook's own,
// and the few facts about a window that describe one.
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

// The top-level window that `window` belongs to (itself for a top-level window), 0 if none.
std::uintptr_t root_window_of(std::uintptr_t window);
// A window's class name, at most 127 characters.
std::string window_class_name(std::uintptr_t window);
// A window's title, at most 199 characters.
std::string window_title(std::uintptr_t window);

}  // namespace vellora::platform
