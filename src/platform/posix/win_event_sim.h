// Linux: accessibility events on the simulated desktop (simulated_desktop.h), for tests:
// events handed to every hook as the system would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win_events.h"

namespace vellora::platform {

// Hands `event` to every hook now set, on the calling thread.
void simulate_win_event(const RawWinEvent& event);
// How many hooks are set.
std::size_t simulated_hooks();

}  // namespace vellora::platform
