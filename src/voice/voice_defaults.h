// The voice features' defaults and sizes that other parts of the program quote (App
// settings, the user guide, the download offers): the download sizes, the microphone and
// conversation timings, the Assistant's thinking tick and the table of natural voices.
#pragma once

#include <array>
#include <string_view>

namespace vellora::voice {

// Megabytes of the default speech recognition model's download.
inline constexpr int DEFAULT_DOWNLOAD_MB = 140;

// Megabytes of the natural voice's first download.
inline constexpr int DOWNLOAD_MB = 350;

// Seconds of quiet after speech that close the microphone.
inline constexpr int DEFAULT_QUIET_AFTER = 3;

// Seconds without any speech, from the microphone opening, that close it.
inline constexpr int DEFAULT_WAIT_FOR_SPEECH = 5;

// Minutes of quiet after which the Assistant's next request starts a new conversation.
inline constexpr int DEFAULT_FRESH_AFTER = 30;

// Seconds into a spoken turn before the first soft thinking tick, and between the ticks.
inline constexpr int BLIP_DELAY = 2;
inline constexpr int BLIP_EVERY = 2;

// A natural voice: its id and its label.
struct NaturalVoice {
  std::string_view id;
  std::string_view label;
};

// The natural voices, in the order they are offered.
inline constexpr std::array<NaturalVoice, 28> VOICES = {{
    {"af_heart", "Heart, American female"},
    {"af_bella", "Bella, American female"},
    {"af_nicole", "Nicole, American female, soft"},
    {"af_sarah", "Sarah, American female"},
    {"af_aoede", "Aoede, American female"},
    {"af_kore", "Kore, American female"},
    {"af_nova", "Nova, American female"},
    {"af_alloy", "Alloy, American female"},
    {"af_sky", "Sky, American female"},
    {"af_jessica", "Jessica, American female"},
    {"af_river", "River, American female"},
    {"am_michael", "Michael, American male"},
    {"am_fenrir", "Fenrir, American male"},
    {"am_puck", "Puck, American male"},
    {"am_adam", "Adam, American male"},
    {"am_echo", "Echo, American male"},
    {"am_eric", "Eric, American male"},
    {"am_liam", "Liam, American male"},
    {"am_onyx", "Onyx, American male"},
    {"am_santa", "Santa, American male"},
    {"bf_emma", "Emma, British female"},
    {"bf_isabella", "Isabella, British female"},
    {"bf_alice", "Alice, British female"},
    {"bf_lily", "Lily, British female"},
    {"bm_george", "George, British male"},
    {"bm_fable", "Fable, British male"},
    {"bm_lewis", "Lewis, British male"},
    {"bm_daniel", "Daniel, British male"},
}};

// The natural voice of an unset voice setting.
inline constexpr std::string_view DEFAULT_VOICE = "af_heart";

}  // namespace vellora::voice
