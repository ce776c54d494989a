// The window's menu bar built from the table of window_logic/main_window/menu_bar.h, and the
// accelerator table of its three toggle keys; the window's menu keys taken before its controls.
#pragma once

#include <functional>

#include <wx/accel.h>

class wxFrame;
class wxKeyEvent;
class wxMenu;
class wxMenuBar;
class wxMenuItem;

namespace vellora::ui {

struct BuiltMenuBar {
  wxMenuBar* bar = nullptr;
  wxMenu* projects = nullptr;            // first on the bar, filled by its owner
  wxMenuItem* remote_control = nullptr;  // the check item
};

// Builds the bar: the empty Projects menu, then Sessions, Claude, Tools and Help with every
// item's label, key and help text; `model_menus` appends the Permission mode, Model and
// Effort submenus to the Claude menu where the table places them.
BuiltMenuBar build_menu_bar_from_table(const std::function<void(wxMenu* claude)>& model_menus);

// The accelerator table of the toggle keys.
wxAcceleratorTable toggle_accelerators();

// Runs the command of `frame`'s menu item or toggle whose key `event` is, and answers
// whether the key was one. The frame's key hook calls it before any control sees the key:
// GTK's text widgets bind some of these keys themselves (Ctrl+. and Ctrl+; open an emoji
// picker, Ctrl+Shift+U starts Unicode entry) and would run them instead of the menu's.
bool run_menu_key(wxFrame& frame, const wxKeyEvent& event);

}  // namespace vellora::ui
