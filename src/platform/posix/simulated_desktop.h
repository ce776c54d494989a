// Linux: the simulated desktop behind platform/desktop_windows.h, window_capture.h,
// uia_client.h, uia_events.h and app_index.h, which tests arrange window by window: the
// stacking order, the processes behind the windows and their executables, what each window
// draws, the element trees, the announcements raised, the taskbar's tray icons and the
// shell's list of applications. One desktop per process, safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop_windows.h"
#include "platform/uia_client.h"
#include "platform/window_capture.h"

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
  // The process that owns the window (0: unknown).
  unsigned long process_id = 0;
  // What the window draws in its client area when asked to (its own drawing), rows top
  // down; the screen shows it where no window above covers it. Nothing draws black.
  std::optional<Pixels> pixels = std::nullopt;
  // The window refuses to draw itself on request.
  bool refuses_to_draw = false;
};

// Adds a window on top of the stacking order and answers its new handle.
WindowHandle add_window(const Window& window);

// Replaces what the desktop knows of a window added before; its place in the stacking
// order stays.
void set_window(WindowHandle handle, const Window& window);

// What the desktop knows of a window now, or nothing when it is not there.
std::optional<Window> window_now(WindowHandle handle);

// Takes a window (and its element tree) off the desktop: it has closed.
void close_window(WindowHandle handle);

// Puts a window on top of the stacking order.
void raise_window(WindowHandle handle);

// Makes the window the one in front and puts it on top (NO_WINDOW: none is in front).
void set_foreground(WindowHandle handle);

// The executable of a process (its full path as the system names it), and the file
// description in an executable's version information ("" for none).
void set_process_path(unsigned long pid, const std::string& path);
void set_file_description(const std::string& path, const std::string& description);

// How many times a button window was clicked by message.
int button_clicks(WindowHandle button);

// Whether this process declares itself DPI aware (true unless told).
void set_dpi_aware(bool aware);

// Pixels of one colour, `width` by `height`.
Pixels solid(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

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
  // What the Value pattern reads whatever text is put in (a password box reads "", a field
  // that trims reads the trimmed text); nothing reads what was put in.
  std::optional<std::string> shows = std::nullopt;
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

// Changes the element of the window's tree with this runtime id in place (its children
// stay); false when there is none.
bool change_element(WindowHandle window, const RuntimeId& id, const std::function<void(Element&)>& change);

// The runtime ids of the window's tree in tree order (the window's own element first).
std::vector<RuntimeId> runtime_ids(WindowHandle window);

// Raises a notification event from the element of the window's tree with this runtime id
// (nothing: from the window's own element), as an application speaking to screen readers
// does; every registered announcement handler hears it on the calling thread.
void raise_notification(WindowHandle window, const std::optional<RuntimeId>& sender, const std::string& text);

// Raises a live-region-changed event from the element of the window's tree with this
// runtime id.
void raise_live_region(WindowHandle window, const RuntimeId& sender);

// How many announcement registrations are in place now.
int announcement_registrations();

// Whether registering for announcements fails ("UI Automation 5 would not start").
void set_announcements_fail(bool fail);

// One icon of the simulated taskbar's notification area.
struct TrayIcon {
  std::string name;     // its tooltip text
  bool hidden = false;  // in the overflow rather than on the taskbar
  bool default_action = true;
  bool context_menu = true;
};

// Puts up the taskbar ("Shell_TrayWnd") and the overflow window, each holding its XAML
// island with the icons, owned by the shell's process `shell_pid`. Answers (taskbar,
// overflow). The icons' elements count what was done to them (element_now).
std::pair<WindowHandle, WindowHandle> add_taskbar(const std::vector<TrayIcon>& icons, unsigned long shell_pid = 7);

// The shell's Apps folder: (display name, parsing name) of each item; `readable` false
// makes reading it fail.
void set_apps_folder(const std::vector<std::pair<std::string, std::string>>& items, bool readable = true);

// The current user's choice of program for web addresses: the ProgId, and the open
// command registered under it (nothing: that key is missing).
void set_url_association(const std::optional<std::string>& prog_id, const std::optional<std::string>& command);

// What the shell was asked to start (start_with_shell), oldest first; `refuse` makes
// later requests fail with that system message.
std::vector<std::string> started();
void set_start_refused(const std::optional<std::string>& refuse);

// Between the simulation's own files: a closed window's tree goes, the shell's lists
// empty with the desktop, and the descriptions the version reading answers.
void forget_elements(WindowHandle window);
void clear_shell();
std::optional<std::string> description_of(const std::string& path);

}  // namespace vellora::platform::simulated
