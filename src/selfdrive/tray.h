// The notification area's icons, reached without bringing anything forward: each icon is a
// button in the taskbar's (and the closed overflow's) UI Automation tree. Lists the labels,
// finds an application's icon, presses one, asks one for its menu, waits for that menu,
// reads and chooses its items. Windows 11's XAML taskbar only; elsewhere nothing is found.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_windows.h"
#include "selfdrive/apps.h"

namespace vellora::selfdrive {

// An icon's label: the first line of its trimmed tooltip, white space folded.
std::string tray_label(const std::string& name);

// The labels of every application icon, taskbar then overflow, empty ones left out and
// repeats kept; what was read before a failure (logged) when the tray cannot be read.
std::vector<std::string> icons();

// The label that belongs to the application: its folded form equal to the folded name, or
// beginning with it and a space. Nothing for an empty name or no such label.
std::optional<std::string> icon_for(const std::string& app_label, const std::vector<std::string>& labels);

// "In the tray, each opened with open_app by its name, with no need to bring the tray
// forward: " and the labels joined by ", " with a full stop.
std::string tray_listing(const std::vector<std::string>& labels);

// Presses the first icon with exactly that label by its default action. Raises UiaError
// "The tray icon {label} is not there any more." or "... would not be pressed."
void press(const std::string& label);

// Asks the icon for its context menu, nothing focused. Raises UiaError "... is not there
// any more." or "The tray icon {label} will not open its menu."
void ask_for_menu(const std::string& label);

// A visible popup menu ("#32768") of a process other than the shell, or nothing after
// `timeout` seconds; it looks at least once.
std::optional<platform::WindowHandle> wait_for_menu(unsigned long shell, double timeout = 3.0, double poll = 0.1,
                                                    const PollCheck& check = nullptr);

// The names of a menu's enabled items, in order, empty names left out. Raises UiaError.
std::vector<std::string> menu_items(platform::WindowHandle menu);

// The item that opens the application: first word open, show or restore; one naming the
// application wins; the shortest, then the first.
std::optional<std::string> opening_item(const std::vector<std::string>& names, const std::string& app_label);

// Invokes the first menu item with exactly that name. Raises UiaError "The menu item
// {name} would not be chosen." or "... is not there any more."
void choose(platform::WindowHandle menu, const std::string& name);

// The process that owns the taskbar, or nothing when there is none.
std::optional<unsigned long> shell_pid();

}  // namespace vellora::selfdrive
