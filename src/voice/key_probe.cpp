#include "voice/key_probe.h"

#include "platform/hot_keys.h"

namespace vellora::voice {

std::string probe(const VoiceKey& key) {
  const auto [flags, code] = key.hotkey();
  const auto refused = platform::try_hot_key(PROBE_ID, flags, code);
  return refused ? taken_message(key, *refused) : "";
}

std::string why_unavailable(const VoiceKey& key) {
  if (key.is_double_tap()) return "";
  std::string problem = key.problem();
  return problem.empty() ? probe(key) : problem;
}

}  // namespace vellora::voice
