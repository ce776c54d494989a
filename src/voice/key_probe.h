// Whether the voice key could be used if voice were switched on now: the key's own rule,
// then Windows asked for the combination.
#pragma once

#include <string>

#include "voice/keys.h"

namespace vellora::voice {

// The hot-key id of a probe, apart from the running key's registration (id 1).
inline constexpr int PROBE_ID = 0xBFFE;

// Registers the combination under PROBE_ID on the calling thread and releases it at once:
// empty text when Windows granted it, else taken_message without the starting clause.
std::string probe(const VoiceKey& key);

// Empty for a double tap; else the key's problem(); else the answer of probe. Meaningful
// while voice is off, or for a key other than the one a running listener holds.
std::string why_unavailable(const VoiceKey& key);

}  // namespace vellora::voice
