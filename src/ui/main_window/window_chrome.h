// A window's frame apart from the conversation: the title prefix, the theme choice and how
// "system" resolves, the caption bar, and the window's remembered size and maximised state.
#pragma once

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "store/setting.h"

class wxApp;
class wxWindow;
class wxTopLevelWindow;

namespace vellora::ui {

struct Rgb {
  unsigned char red, green, blue;
  bool operator==(const Rgb&) const = default;
};

struct SizeDip {
  int width, height;
  bool operator==(const SizeDip&) const = default;
};

inline constexpr std::array<const char*, 3> THEME_CHOICES = {"system", "light", "dark"};
inline constexpr SizeDip DEFAULT_FRAME_SIZE_DIP = {900, 700};
inline constexpr SizeDip MIN_FRAME_SIZE_DIP = {700, 500};

// Whether the window was last left maximised, and its last size otherwise, in DIPs.
inline const Setting<bool> WINDOW_MAXIMISED{"window_maximised", true};
inline const Setting<nlohmann::json> WINDOW_SIZE{"window_size", nullptr};

// The body panel's background for a resolved theme ("dark", else light).
Rgb panel_bg(const std::string& theme);

// "Vellora", or "Vellora ({label})" when CLAUDE_TERM_LABEL, stripped, is not empty.
std::string title_prefix();

// "light" or "dark" unchanged; anything else follows the system's app colour mode.
std::string resolve_theme(const nlohmann::json& choice);
// The same with the system's mode given.
std::string resolve_theme(const nlohmann::json& choice, bool system_dark);

// Keeps the toolkit on its light appearance whatever the saved theme; before any window.
void use_light_native_controls(wxApp& app);

// Asks for a dark or light caption bar; false when Windows refuses or cannot be asked.
bool apply_dark_titlebar(wxWindow* frame, bool dark);

// The restore-down size a stored `window_size` value means, in DIP.
SizeDip frame_size_dip(const nlohmann::json& window_size);

// The restore-down size to open with, from the saved `window_size`.
SizeDip saved_frame_size_dip();

// Sizes a new frame to the remembered size (within the display's work area) and maximises
// it when it was left maximised or nothing says otherwise.
void restore_frame_size(wxTopLevelWindow* frame);

// Remembers how the window was left: nothing when minimised, else `window_maximised`, and
// the size in DIP only when not maximised. Never fails its caller.
void save_window_state(wxTopLevelWindow* frame);

}  // namespace vellora::ui
