#include "voice/voice_parts.h"

#include "voice/audio_recorder.h"
#include "voice/model_loading.h"
#include "voice/models.h"
#include "voice/trigger.h"

namespace vellora::voice {

VoiceParts real_voice_parts(const std::string& model, const VoiceKey& key,
                            std::function<void(const std::string&)> play) {
  VoiceParts parts;
  parts.key = [key](std::function<void()> on_key) -> std::unique_ptr<KeyWatch> {
    return std::make_unique<Trigger>(std::move(on_key), key);
  };
  parts.recorder = std::make_unique<AudioRecorder>();
  parts.model_present = [model] { return is_downloaded(model); };
  parts.load = [model](const std::function<void(const std::string&)>&) {
    auto [recognizer, warm_up] = load_named_model(model, HOTWORDS);
    return std::make_pair(std::unique_ptr<Recognizer>(std::move(recognizer)), warm_up);
  };
  parts.play = std::move(play);
  return parts;
}

}  // namespace vellora::voice
