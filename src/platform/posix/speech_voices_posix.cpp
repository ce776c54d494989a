#include "platform/speech_voices.h"

namespace vellora::platform {

std::vector<std::string> installed_voices() { return {}; }

}  // namespace vellora::platform
