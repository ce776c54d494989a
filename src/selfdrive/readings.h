// The readings besides the control list: where keyboard focus is and what the focused
// control holds, the words of a window as a sighted person reads them, and what its live
// regions say now. Each blocks on the calling thread with that thread's UI Automation.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop_windows.h"
#include "platform/uia_client.h"
#include "selfdrive/focus.h"

namespace vellora::selfdrive {

inline constexpr int WINDOW_TEXT_LIMIT = 6000;
inline constexpr int CONTROL_TEXT_LIMIT = 20000;

// The words of a window in tree order, and whether the limit cut the reading short.
struct WindowText {
  std::vector<std::string> lines;
  bool cut = false;
};

// The reading of the element with keyboard focus anywhere on the desktop, or nothing when
// UI Automation cannot give it; with `dialog`, also the nearest dialog around it. Raises
// UiaError when a read fails after the focused element was had.
std::optional<Focus> focus_in(bool dialog = false);

// The whole value of the focused control, or nothing for a password field, a control
// without a value, or when focus cannot be had. Cheap enough after every keystroke.
std::optional<std::string> focused_text();

// (runtime id, name) of the nearest dialog around the focused control, or nothing.
std::optional<std::pair<platform::RuntimeId, std::string>> focused_dialog();

// Moves focus to the first document of the window and answers true; false when it has
// none. Raises UiaError when the window cannot be read or focus cannot be set.
bool focus_document(platform::WindowHandle window);

// The window's words, only the lines holding `containing` (any letter case) when given.
// Raises UiaError when the window cannot be read.
WindowText read_text(platform::WindowHandle window, const std::optional<std::string>& containing = std::nullopt,
                     int limit = WINDOW_TEXT_LIMIT);

// What a live region says now: its Text-pattern words, else its name (the cached one when
// `cached`), else, with a condition, the names of the text below it joined by spaces.
std::string region_text(platform::UiaElement& element, std::optional<platform::UiaCondition> condition, int limit,
                        bool cached = false);

// What each polite or assertive live region of the window says now, in tree order; empty
// when there are none or the search cannot be made.
std::vector<std::string> live_regions(platform::WindowHandle window);

}  // namespace vellora::selfdrive
