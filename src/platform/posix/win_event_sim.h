// Linux: the simulated desktop behind the accessibility-event seam, for tests: windows with
// their root, class and title, and events handed to every hook as the system would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win_events.h"

namespace vellora::platform {

// Declares a window: the top-level window it belongs to, its class name and title.
void simulate_window(std::uintptr_t window, std::uintptr_t root, const std::string& class_name,
                     const std::string& title);
// Hands `event` to every hook now set, on the calling thread.
void simulate_win_event(const RawWinEvent& event);
// How many hooks are set.
std::size_t simulated_hooks();

}  // namespace vellora::platform
