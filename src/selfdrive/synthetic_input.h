// The lowest layer of the keyboard-and-mouse channel: the records handed to the system's
// input stream, key names turned into chords, text typed as Unicode keystrokes paced by
// what the focused field shows, modifier keys the user still holds let go of first, and
// client points turned into absolute pointer coordinates and drag paths. Accepting a
// batch proves only that the system queued it; whether the application acted is judged
// by the channel's evidence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/input.h"
#include "selfdrive/channel.h"
#include "selfdrive/pace.h"

namespace vellora::selfdrive {

using platform::input::Record;
using Batch = std::vector<Record>;
using Point = std::pair<int, int>;

// What each kind of batch is called when the system refuses it.
inline constexpr std::string_view KEYSTROKES = "the keystrokes";
inline constexpr std::string_view THE_CLICK = "the click";
inline constexpr std::string_view THE_DRAG = "the drag";
inline constexpr std::string_view THE_SCROLL = "the scroll";

// Hands the batch to the system in one call and answers how many records it took (an
// empty batch is not sent: 0). Raises ChannelError "Windows refused {what}. ..." when the
// system took fewer than all.
std::size_t send_batch(const Batch& batch, std::string_view what = KEYSTROKES);

// One keyboard record shaped like a physical key: the layout's scan code and the extended
// flag where a keyboard sets it. With KEY_UNICODE, `scan` is the UTF-16 unit and vk is 0.
Record key_event(int vk, std::uint16_t scan = 0, std::uint32_t flags = 0);

// Control held over one letter: Ctrl down, the letter down and up, Ctrl up.
Batch control_chord(char letter);

// A down and an up record for each UTF-16 unit of the text (a character outside the basic
// plane goes as its two surrogates).
Batch unicode_events(std::string_view text);

// One mouse record.
Record mouse_event(std::uint32_t flags, int x = 0, int y = 0, std::uint32_t data = 0);

// A screen point as the absolute coordinates (0 to 65535) over the whole virtual desktop.
Point absolute(int screen_x, int screen_y);

// A pointer move to a screen point: absolute over the virtual desktop.
Record move_to(const Point& screen);

// The screen points a drag passes through after its start: one step per 12 pixels, 12 to
// 48 steps, the last exactly the end.
std::vector<Point> drag_path(const Point& start, const Point& end);

// A key name split into its modifiers (in the order named) and its key.
struct Chord {
  std::vector<int> modifiers;
  int key = 0;
  bool operator==(const Chord&) const = default;
};
// Parses "tab", "ctrl+shift+s", "alt", "+", "ctrl++"...; raises ChannelError with the
// sentence Claude is shown for a name that cannot be sent.
Chord parse_key(std::string_view key);
// The chord as one batch: each modifier down in order, the key down and up, each modifier
// up in reverse order.
Batch chord_events(const Chord& chord);

// The character `send_key` types as itself (one printable character the layout has no key
// for, or needs AltGr for), or nothing for an ordinary key.
std::optional<std::string> typed_character(std::string_view key);

// Whether a screen reader's reading mode would take the key for its own navigation: an
// arrow, a digit or a letter, with no Ctrl, Alt or Windows key held.
bool reader_may_take(const std::vector<int>& modifiers, int vk);

// Ctrl down and up as one batch: stops a screen reader talking. Raises when refused.
void tap_ctrl();

// The sided modifier keys down now, as (virtual key, name), in the order Ctrl, Shift,
// Alt, Windows, left before right.
std::vector<std::pair<int, std::string>> modifiers_down();

// Waits up to 0.5 s for held modifiers to come up, then forces up those still down, and
// answers the distinct names forced, sorted. Raises when even the key-ups are refused.
std::vector<std::string> clear_modifiers(Pace& pace);

// Names as the user hears them: "Shift", "Ctrl and Shift", "Alt, Ctrl and Shift".
std::string in_words(const std::vector<std::string>& names);

// The result with the forced modifiers told at the end of its detail (and its action,
// when it has one); unchanged when nothing was forced.
ActionResult noting_held(ActionResult result, const std::vector<std::string>& held);

// Types the text character by character, each sent only once the focused field shows its
// predecessor; when the field cannot be read, or a character does not show within a
// second, the rest go 0.02 s apart.
void type_paced(std::string_view text, Pace& pace);

// The focused field's value once it reads differently from `before`, or nothing when it
// does not within a second.
std::optional<std::string> shown_after(const std::optional<std::string>& before, Pace& pace);

}  // namespace vellora::selfdrive
