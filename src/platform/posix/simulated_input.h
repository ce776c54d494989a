// Linux: the simulated sink behind platform/input.h. The window at a point is the first
// down the simulated desktop's stacking order whose client area holds it. Every batch sent is recorded, and the
// sink acts on the simulated desktop's focused element as an application would: Tab and
// Shift+Tab move focus through the window in front, Down and Up move to the next or
// previous element of the same type, typed characters and Backspace change the focused
// value, Ctrl+A selects it all and Ctrl+V pastes the simulated clipboard's text. Key state,
// the layout, the screens and the windows' thread state are arranged by tests. One sink
// per process, safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/input.h"
#include "platform/uia_client.h"

namespace vellora::platform::simulated_input {

// Every batch taken, oldest first (only the records the sink accepted).
std::vector<std::vector<input::Record>> batches();

// Forgets every batch and arrangement.
void reset();

// Holds a key down, or lets it go; a key-up record sent for it lets it go too.
void hold(int vk, bool down = true);

// Takes at most this many records of each batch from now on (nothing: all of them).
void accept_at_most(std::optional<std::size_t> records);

// How the focused field takes a typed character.
enum class Typing {
  appends,     // at the end, as a field does
  keeps_last,  // the field selects itself again between keys, so only the last stays
  ignored,     // nothing shows
};
void set_typing(Typing typing);

// What the layout answers for a UTF-16 unit (see input::layout_key); the rest is a US
// layout.
void set_layout_key(char16_t unit, int answer);

void set_virtual_screen(input::ScreenArea area);
void set_drag_threshold(int pixels);

// What a window's thread state reads as. Without an arrangement it follows the focused
// element: its runtime id's last part as the focus and caret window, its value's length
// as the caret's left.
void set_gui_thread(WindowHandle window, std::optional<input::GuiThread> state);

void set_style(WindowHandle window, std::uint32_t style);
void set_hung(WindowHandle window, bool hung);

// Whether forcing a window forward makes it the window in front (true unless told).
void set_forcing_lands(bool lands);
// The windows forced forward, oldest first.
std::vector<WindowHandle> forced();

// Called after each batch has been acted on, with the batch (tests change the desktop in
// answer to input here); `reset` drops it.
void on_batch(std::function<void(const std::vector<input::Record>&)> hook);

// The pointer's screen position after the last absolute move.
std::pair<int, int> pointer();

}  // namespace vellora::platform::simulated_input
