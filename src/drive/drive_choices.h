// Self Drive's saved preferences as the settings dialog offers them: their keys, the voice
// list's first entry and the default speed. The modes and keys are in drive/drive_keys.
#pragma once

namespace vellora::selfdrive {

// Settings keys.
inline constexpr const char* VOICE = "selfdrive_voice";
inline constexpr const char* SPEED = "selfdrive_speed";
inline constexpr const char* SPEAK_WAITING = "selfdrive_speak_waiting";

// The voice list's first entry, and the stored voice that means Windows' default voice.
inline constexpr const char* SYSTEM_DEFAULT_VOICE = "System default";
// The default speech rate on the scale -10 to 10.
inline constexpr int DEFAULT_SPEED = 3;

}  // namespace vellora::selfdrive
