// The voice listener's own spoken lines, and the offer of the speech recognition model's
// download, which a first press of the voice key only makes: a second press within
// OFFER_S seconds answers it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "voice/keys.h"

namespace vellora {

inline constexpr int OFFER_S = 30;
inline constexpr const char* STILL_DOWNLOADING = "The speech recognition model is still downloading.";

// "Speaking to Vellora needs a 140 megabyte download the first time. " and so on, with the
// key's press phrase.
std::string download_offer(const voice::VoiceKey& key, int download_mb);
// "Voice is ready. " with the press phrase and " and say what you want."
std::string voice_ready(const voice::VoiceKey& key);
// The Voice Assistant's first ready line, with the press and again phrases.
std::string assistant_ready(const voice::VoiceKey& key);

class DownloadOffer {
 public:
  explicit DownloadOffer(const platform::Clock& clock) : clock_(clock) {}
  // A press while the model is not on the PC: true when it answers an offer made no more
  // than OFFER_S seconds ago (which is then used up); otherwise the offer is made now and
  // the answer is false.
  bool answered_by_press();

 private:
  const platform::Clock& clock_;
  std::optional<std::chrono::steady_clock::time_point> offered_;
};

}  // namespace vellora
