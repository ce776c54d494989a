// The choice lists and sentences of voice and the background features that the settings
// dialog shows: how a voice setting names a natural voice, the recognition models, the
// microphone and Assistant timings offered, and the Project Launcher's explanation. Loads
// no speech or recognition engine.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/setting.h"

#include "voice/keys.h"
#include "voice/voice_defaults.h"

namespace vellora::voice {

// The settings of voice, stored loose and normalised to the offered choices where read.
inline const Setting<nlohmann::json> VOICE_MODEL{"voice_model", nullptr};
inline const Setting<nlohmann::json> ASSISTANT_VOICE{"voice_assistant_voice", nullptr};
inline const Setting<nlohmann::json> ASSISTANT_RATE{"voice_assistant_rate", 0};
inline const Setting<nlohmann::json> ASSISTANT_FRESH_AFTER{"voice_assistant_fresh_after", DEFAULT_FRESH_AFTER};
inline const Setting<nlohmann::json> MIC_QUIET_AFTER{"voice_mic_quiet_after", DEFAULT_QUIET_AFTER};
inline const Setting<nlohmann::json> MIC_WAIT_FOR_SPEECH{"voice_mic_wait_for_speech", DEFAULT_WAIT_FOR_SPEECH};

// The voice setting for Windows' default voice.
inline constexpr const char* WINDOWS_DEFAULT = "windows";
// What a natural voice's setting begins with.
inline constexpr const char* NATURAL_PREFIX = "kokoro:";

// "kokoro:" followed by the id.
std::string setting_for(const std::string& id);
// The natural voice id a setting names: DEFAULT_VOICE for no setting; for "kokoro:" and an
// id, that id when it is one of VOICES, else DEFAULT_VOICE; nothing for any other
// setting ("windows" or a Windows voice's name).
std::optional<std::string> voice_from_setting(const std::optional<std::string>& setting);

// The recognition models offered, the default and its download size in megabytes.
inline constexpr std::array<const char*, 2> MODELS{"base.en", "small.en"};
inline constexpr const char* DEFAULT_MODEL = "base.en";

// Minutes of quiet after which the Assistant's next request starts a new conversation
// (0: never).
inline constexpr std::array<int, 5> FRESH_AFTER_CHOICES{15, 30, 60, 120, 0};
// Seconds of quiet after speech that close the microphone (0: only the voice key).
inline constexpr std::array<int, 6> QUIET_AFTER_CHOICES{2, 3, 4, 5, 8, 0};
// Seconds without speech, from the microphone opening, that close it (0: never).
inline constexpr std::array<int, 5> WAIT_FOR_SPEECH_CHOICES{5, 8, 10, 15, 0};

// The Project Launcher's explanation: four paragraphs separated by blank lines.
extern const char* const LAUNCHER_ABOUT;
inline constexpr const char* LAUNCHER_NO_ROOT =
    "Set a projects folder first, under Project folder actions on the Projects menu. The launcher opens the "
    "projects in it.";
// The Voice Assistant's state in one sentence.
inline constexpr const char* ASSISTANT_OFF = "The Voice Assistant is off.";
inline constexpr const char* ASSISTANT_ON = "The Voice Assistant is on. It starts whenever you sign in to Windows.";
// The same on the Linux build, where nothing starts it at sign-in and no voice key is watched.
inline constexpr const char* ASSISTANT_ON_HERE =
    "The Voice Assistant is switched on, but this build does not start it when you sign in, and it does not listen "
    "for the voice key.";
// The state the feature dialog gives: off, or what being on means in this build.
std::string assistant_state(bool on);
// The launcher's state in one sentence, with or without a projects folder.
std::string launcher_state(bool on, bool has_root);

// The Voice Assistant's explanation for voice key `key` (what the user actually presses)
// and a neural voice of `download_mb` megabytes: four paragraphs separated by blank lines.
std::string assistant_about(const VoiceKey& key, int download_mb);

}  // namespace vellora::voice
