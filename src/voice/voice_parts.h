// The voice service's real parts: the voice key's watcher, the default microphone, the
// recognition model in its folder under `voice-models`.
#pragma once

#include <functional>
#include <string>

#include "voice/keys.h"
#include "voice/voice_service.h"

namespace vellora::voice {

// The parts for `model` (a name from MODELS) and the voice key `key`; `play` plays a cue at
// full volume.
VoiceParts real_voice_parts(const std::string& model, const VoiceKey& key,
                            std::function<void(const std::string&)> play);

}  // namespace vellora::voice
