// Linux: the simulated desktop behind platform/desktop_windows.h, which tests arrange
// window by window. One desktop per process, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_windows.h"
#include "platform/uia_client.h"

namespace vellora::platform::simulated {

// One window of the simulated desktop.
struct Window {
  WindowHandle parent = NO_WINDOW;  // set for a child window
  WindowHandle owner = NO_WINDOW;   // set for an owned top-level window
  bool visible = true;              // the window's own visible flag
  // The desktop window manager's cloaked value; nothing makes the query fail.
  std::optional<std::uint32_t> cloak = 0;
  std::string class_name = {};
  std::string title = {};
  // The client area's screen origin and size; nothing makes the query fail.
  std::optional<ClientFrame> client = std::nullopt;
};

// Adds a window and answers its new handle.
WindowHandle add_window(const Window& window);

// Replaces what the desktop knows of a window added before.
void set_window(WindowHandle handle, const Window& window);

// Makes the window the one in front (NO_WINDOW: none is).
void set_foreground(WindowHandle handle);

// Empties the desktop, element trees included.
void clear_desktop();

// One UI Automation element of a window's simulated tree, with its patterns.
struct Element {
  int control_type = 0;
  std::string name = {};
  std::string localized_type = {};
  std::string accelerator_key = {};
  std::string access_key = {};
  std::string automation_id = {};
  std::string help_text = {};
  bool focused = false;  // holds keyboard focus (at most one element of the desktop)
  bool enabled = true;
  bool password = false;
  bool offscreen = false;
  bool dialog = false;
  bool control_element = true;  // false: seen in the raw view only
  int live_setting = 0;         // 1 polite, 2 assertive
  WindowHandle native_handle = NO_WINDOW;
  std::optional<ScreenRect> rect = std::nullopt;
  RuntimeId runtime_id = {};  // empty: a fresh one is given when the tree is set
  bool no_runtime_id = false;
  int process_id = 0;
  // Patterns: each is present when its value is something (or its flag is set).
  std::optional<std::string> value = std::nullopt;
  std::optional<double> range_value = std::nullopt;
  std::optional<std::string> text = std::nullopt;
  std::optional<Caret> caret = std::nullopt;  // with the Text pattern
  std::optional<int> selected = std::nullopt;
  std::optional<int> toggle_state = std::nullopt;
  std::optional<int> expand_state = std::nullopt;
  bool table_item = false;
  std::optional<std::string> row_header = std::nullopt;
  std::optional<std::string> column_header = std::nullopt;
  bool invokable = false;
  bool default_action = false;
  bool context_menu = false;
  // Acting calls succeed and change nothing.
  bool stuck = false;
  // State reads that fail after each acting call before the new state shows.
  int unreadable_after_act = 0;
  // Searches from this element answer its descendants this many times over.
  int repeats = 1;
  // Searches from this element fail.
  bool unreadable = false;
  // What was done to it: invokes, default actions, context menus, focus moves.
  int invoked = 0;
  int default_actions = 0;
  int context_menus = 0;
  std::vector<Element> children = {};
};

// Gives the window this element tree (its root is the window's own element); replaces any
// earlier tree. A window without a tree cannot be read.
void set_elements(WindowHandle window, const Element& root);

// Takes every window's element tree away.
void clear_elements();

// The element of the window's tree with this runtime id as it is now (children left
// out), or nothing.
std::optional<Element> element_now(WindowHandle window, const RuntimeId& id);

}  // namespace vellora::platform::simulated
