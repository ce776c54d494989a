// Self Drive's saved preferences as the settings dialog offers them: the voice list's first
// entry, the default speed, the modes and their labels, and the Self Drive keys in words.
#pragma once

#include <array>
#include <string>

namespace vellora::selfdrive {

// Settings keys.
inline constexpr const char* VOICE = "selfdrive_voice";
inline constexpr const char* SPEED = "selfdrive_speed";
inline constexpr const char* SPEAK_WAITING = "selfdrive_speak_waiting";

// The voice list's first entry, and the stored voice that means Windows' default voice.
inline constexpr const char* SYSTEM_DEFAULT_VOICE = "System default";
// The default speech rate on the scale -10 to 10.
inline constexpr int DEFAULT_SPEED = 3;

inline constexpr const char* SUPERVISED = "supervised";
// The modes in the order of the settings list, and their labels.
inline constexpr std::array<const char*, 3> MODES{"step by step", SUPERVISED, "unattended"};
inline constexpr std::array<const char*, 3> MODE_LABELS{
    "Ask me before every action", "Speak each step, ask only before anything permanent", "Unattended, never ask"};

// The five Self Drive keys in binding order, one sentence each ("Control, windows, shift,
// enter carries on."), joined by single spaces.
std::string key_list();

}  // namespace vellora::selfdrive
