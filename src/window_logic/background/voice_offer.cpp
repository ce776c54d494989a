#include "window_logic/background/voice_offer.h"

namespace vellora {

std::string download_offer(const voice::VoiceKey& key, int download_mb) {
  return "Speaking to Vellora needs a " + std::to_string(download_mb) + " megabyte download the first time. " +
         key.press() + " again to start it.";
}

std::string voice_ready(const voice::VoiceKey& key) {
  return "Voice is ready. " + key.press() + " and say what you want.";
}

std::string assistant_ready(const voice::VoiceKey& key) {
  return "The Voice Assistant is ready. In any app, " + key.press() + " to talk to Claude, and " + key.again() +
         " when you have finished.";
}

bool DownloadOffer::answered_by_press() {
  const auto now = clock_.now();
  if (offered_ && now - *offered_ <= std::chrono::seconds(OFFER_S)) {
    offered_.reset();
    return true;
  }
  offered_ = now;
  return false;
}

}  // namespace vellora
