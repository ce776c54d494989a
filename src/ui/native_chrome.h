// The few window-frame calls only Windows has: visual-style names, the dark caption bar,
// the popup menus' preferred mode, and the dark-theme painter's handlers. The Linux build
// answers them with what GTK allows (colours) or no effect.
#pragma once

#include <cstddef>

#include <wx/defs.h>

#include "ui/paint_rules.h"

class wxWindow;

namespace vellora::ui::native {

// SetWindowTheme with `name` as the application name, or Windows' default theme for null.
void set_visual_style(wxWindow* window, const wchar_t* name);

// Whether the system asks applications for dark colours: on Windows the apps' mode that its
// own colour switch writes (AppsUseLightTheme 0; light when the value is missing); on Linux
// the toolkit's appearance.
bool system_prefers_dark();

// DwmSetWindowAttribute: attribute 20, then 19; true at the first call accepted.
bool dark_titlebar(wxWindow* frame, bool dark);

// The process's preferred app mode for menus (uxtheme ordinals 135 and 136), on Windows
// 10 version 1903 and later; silently nothing elsewhere.
void set_menu_mode(bool dark);

// Attaches the painter's handler of `kind` to the window, once per window and kind, and
// redraws it; a check box also gets the dark visual style. The Linux build gives a
// frame's menu bar and a status bar the current theme's colours instead.
void attach(wxWindow* window, paint::Kind kind);
// The same for a window known only by its native handle.
void attach_handle(WXWidget window, paint::Kind kind);

// Whether the handler of `kind` is attached to the window (never on Linux).
bool attached(WXWidget window, paint::Kind kind);
// How many subclasses the painter has installed in this process.
std::size_t subclasses_installed();

// Gives a frame the executable's own icon, in every size its icon group holds (the title
// bar, the taskbar and Alt+Tab show it); true when it was set. A program without the
// program's icon resource (a test) and the Linux build answer false and change nothing.
bool set_program_icon(wxWindow* frame);

// Redraws the whole window, its frame included.
void redraw(wxWindow* window);
// Redraws a frame's menu bar, then the whole frame.
void redraw_frame(wxWindow* frame);

}  // namespace vellora::ui::native
