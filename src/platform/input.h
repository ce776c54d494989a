// Synthetic input and the window facts acting on another application needs: batches of
// keyboard and mouse records handed to the system's input stream in one call, the key
// state Windows believes in, the keyboard layout's keys for characters, the virtual
// desktop's extent, the GUI thread state of a window's thread, the window under a point,
// and forcing a window to the front. Each call answers at once. On Linux the input goes
// to a simulated sink that records every batch and acts on the simulated desktop
// (platform/posix/simulated_input.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_windows.h"

namespace vellora::platform::input {

// Record types.
inline constexpr int MOUSE = 0;
inline constexpr int KEYBOARD = 1;

// Keyboard flags.
inline constexpr std::uint32_t KEY_EXTENDED = 0x0001;
inline constexpr std::uint32_t KEY_UP = 0x0002;
inline constexpr std::uint32_t KEY_UNICODE = 0x0004;

// Mouse flags.
inline constexpr std::uint32_t MOUSE_MOVE = 0x0001;
inline constexpr std::uint32_t MOUSE_WHEEL = 0x0800;
inline constexpr std::uint32_t MOUSE_VIRTUALDESK = 0x4000;
inline constexpr std::uint32_t MOUSE_ABSOLUTE = 0x8000;
inline constexpr int WHEEL_NOTCH = 120;
inline constexpr int ABSOLUTE_RANGE = 65535;

// Virtual keys the program names.
inline constexpr int VKEY_BACK = 0x08;
inline constexpr int VKEY_TAB = 0x09;
inline constexpr int VKEY_RETURN = 0x0D;
inline constexpr int VKEY_SHIFT = 0x10;
inline constexpr int VKEY_CONTROL = 0x11;
inline constexpr int VKEY_MENU = 0x12;
inline constexpr int VKEY_ESCAPE = 0x1B;
inline constexpr int VKEY_SPACE = 0x20;
inline constexpr int VKEY_PRIOR = 0x21;
inline constexpr int VKEY_NEXT = 0x22;
inline constexpr int VKEY_END = 0x23;
inline constexpr int VKEY_HOME = 0x24;
inline constexpr int VKEY_LEFT = 0x25;
inline constexpr int VKEY_UP = 0x26;
inline constexpr int VKEY_RIGHT = 0x27;
inline constexpr int VKEY_DOWN = 0x28;
inline constexpr int VKEY_INSERT = 0x2D;
inline constexpr int VKEY_DELETE = 0x2E;
inline constexpr int VKEY_LWIN = 0x5B;
inline constexpr int VKEY_RWIN = 0x5C;
inline constexpr int VKEY_APPS = 0x5D;
inline constexpr int VKEY_F1 = 0x70;
inline constexpr int VKEY_LSHIFT = 0xA0;
inline constexpr int VKEY_RSHIFT = 0xA1;
inline constexpr int VKEY_LCONTROL = 0xA2;
inline constexpr int VKEY_RCONTROL = 0xA3;
inline constexpr int VKEY_LMENU = 0xA4;
inline constexpr int VKEY_RMENU = 0xA5;
inline constexpr int VKEY_OEM_PLUS = 0xBB;
// An unassigned key, pressed inside the Alt tap that earns the foreground.
inline constexpr int VKEY_UNASSIGNED = 0xE8;

// One record of a batch: a keyboard event (vk, scan, flags) or a mouse event (dx, dy,
// data, flags). Time stamps and extra information are always zero, so nothing marks the
// program's input but the injected flag the system sets itself.
struct Record {
  int type = KEYBOARD;
  std::uint16_t vk = 0;
  std::uint16_t scan = 0;  // a scan code, or a UTF-16 unit with KEY_UNICODE
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint32_t data = 0;  // the wheel delta
  std::uint32_t flags = 0;
  bool operator==(const Record&) const = default;
};

// Hands the batch to the system's input stream in a single call and answers how many
// records it took (0 for an empty batch, which is not sent).
std::size_t send(const std::vector<Record>& batch);

// Whether the system believes the key is down now (the top bit of its asynchronous state).
bool key_down(int vk);

// The current layout's key for a UTF-16 unit: the virtual key in the low byte and the
// shift state in the high byte (0x100 Shift, 0x200 Ctrl, 0x400 Alt), or -1 when the layout
// has no key for it.
int layout_key(char16_t unit);

// The key's extended scan code (its high byte 0xE0 or 0xE1 for an extended key); 0 when
// the layout has none.
unsigned extended_scan(int vk);

// The virtual desktop: the left and top of the screens' bounding box and its size.
struct ScreenArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
ScreenArea virtual_screen();

// The distance the pointer must travel with a button down before the system calls it a
// drag: the larger of the horizontal and vertical drag sizes.
int drag_threshold();

// The GUI state of the thread that owns a window: the window with keyboard focus, the
// window showing the caret, and the caret's left and top.
struct GuiThread {
  WindowHandle focus = NO_WINDOW;
  WindowHandle caret_window = NO_WINDOW;
  int caret_left = 0;
  int caret_top = 0;
  bool operator==(const GuiThread&) const = default;
};
// Nothing when the window's thread cannot be asked.
std::optional<GuiThread> gui_thread(WindowHandle window);

// The window at a screen point (usually a child control), NO_WINDOW when none.
WindowHandle window_at(int x, int y);

// The window's style bits, or nothing when it cannot be read.
std::optional<std::uint32_t> window_style(WindowHandle window);
inline constexpr std::uint32_t STYLE_POPUP = 0x80000000u;
inline constexpr std::uint32_t STYLE_CAPTION = 0x00C00000u;

// What one attempt to force a window to the front did, for the log. The caller watches
// the foreground afterwards: none of these calls proves anything by itself.
struct Forced {
  WindowHandle front_before = NO_WINDOW;
  bool restored = false;             // the window was minimised and was restored
  bool granted = false;              // the target's process was allowed the foreground
  bool tapped = false;               // the Alt tap was sent
  bool hung = false;                 // the window in front was not answering: input not attached
  bool attached = false;             // input was attached to the foreground thread (and detached)
  std::vector<std::string> refused;  // the calls that failed, each with its error code
};
// Restores a minimised window, grants the foreground to the target's own process, taps
// Alt over an unassigned key when another process is in front, attaches this thread's
// input to the foreground thread unless its window is hung (always detaching again), and
// calls the three raising calls.
Forced force_foreground(WindowHandle window);

}  // namespace vellora::platform::input
