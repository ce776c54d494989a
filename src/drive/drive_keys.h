// The Self Drive keys and modes as words: each key of the Self Drive chord (Control,
// Windows and Shift held together, plus one key) with its answer word, the spoken chord
// and what it does, and the three modes of a drive with their labels in the settings.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vellora::selfdrive {

// The answer words a press of a Self Drive key reports.
inline constexpr std::string_view CONTINUE = "continue";
inline constexpr std::string_view SKIP = "skip";
inline constexpr std::string_view ABORT = "abort";
inline constexpr std::string_view TAKE_OVER = "take_over";
inline constexpr std::string_view REPEAT = "repeat";

// One key of the chord.
struct DriveKey {
  std::string_view word;    // the answer word
  unsigned virtual_key;     // the key pressed with the chord
  std::string_view spoken;  // the whole chord as it is said
  std::string_view action;  // what the key does, as it is said after the chord
};

// The keys in binding order.
inline constexpr std::array<DriveKey, 5> DRIVE_KEYS = {{
    {CONTINUE, 0x0D, "control, windows, shift, enter", "carries on"},
    {SKIP, 0x53, "control, windows, shift, S", "skips the step"},
    {ABORT, 0x51, "control, windows, shift, Q", "stops the drive"},
    {TAKE_OVER, 0x54, "control, windows, shift, T", "takes over, to tell Claude what to do instead"},
    {REPEAT, 0x52, "control, windows, shift, R", "repeats what was said"},
}};

// The modes of a drive, and their labels in the settings in the same order.
inline constexpr std::string_view STEP_BY_STEP = "step by step";
inline constexpr std::string_view SUPERVISED = "supervised";
inline constexpr std::string_view UNATTENDED = "unattended";
inline constexpr std::array<std::string_view, 3> MODES = {STEP_BY_STEP, SUPERVISED, UNATTENDED};
inline constexpr std::array<std::string_view, 3> MODE_LABELS = {
    "Ask me before every action", "Speak each step, ask only before anything permanent", "Unattended, never ask"};

// The five keys in binding order, one sentence each joined by single spaces: the spoken
// chord with its first letter capitalised, what the key does and a full stop.
std::string key_list();

// A spoken chord as keys are written: its parts joined with "+", each part longer than one
// character capitalised ("Control+Windows+Shift+Enter").
std::string written_chord(std::string_view spoken);

}  // namespace vellora::selfdrive
