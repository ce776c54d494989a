// Whether the system would give this process a hot key now.
#pragma once

#include <optional>

namespace vellora::platform {

// Registers the hot key (`flags`, `virtual_key`) under `id` with no window, on the calling
// thread, and releases it at once. Nothing when the system granted it, else the system's
// error number. The Linux stand-in has no global hot keys and always grants.
std::optional<unsigned long> try_hot_key(int id, unsigned flags, unsigned virtual_key);

}  // namespace vellora::platform
