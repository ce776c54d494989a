// The window's menu bar built from the table of window_logic/menu_bar.h, and the
// accelerator table of its three toggle keys.
#pragma once

#include <functional>

#include <wx/accel.h>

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

}  // namespace vellora::ui
