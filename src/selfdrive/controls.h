// A window as a numbered list of the controls a run can act on: the one numbering walk
// that hands numbers out and finds them again, the record each numbered control becomes,
// its line, and the narrowings of a reading (to a part of the window, to given words).
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/desktop_windows.h"
#include "platform/uia_client.h"
#include "selfdrive/uia_words.h"

namespace vellora::selfdrive {

using platform::RuntimeId;
using platform::UiaError;

// The most controls one reading lists.
inline constexpr int READ_LIMIT = 300;

// A place in a window's client coordinates.
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const Box&) const = default;
};

// What a number stood for when it was handed out: (control type, name).
using Signature = std::pair<int, std::string>;

// One numbered control; plain values only, so it may cross threads.
struct Found {
  int index = 0;
  std::string name;
  int control = 0;
  std::string role;
  bool enabled = true;
  bool offscreen = false;
  std::string shortcut;
  std::string access_key;
  std::string help_text;
  std::string automation_id;
  bool focused = false;
  std::optional<std::string> caret_line;
  std::optional<Box> box;
  std::string state;
  std::optional<RuntimeId> identity;

  Signature signature() const { return {control, name}; }
  // The one line that lists the control, for example
  // "4: checkbox 'Remember me', access key R, checked (has focus)".
  std::string describe() const;
  // Whether the words appear, in any letter case, in the name, role word, state words,
  // help text, automation id, shortcut or access key (never the number).
  bool mentions(std::string_view words) const;
};

// One part of a window: the words that name it and the identities of everything in it.
struct Scope {
  std::string label;
  std::set<RuntimeId> ids;
  bool holds(const std::optional<RuntimeId>& identity) const { return identity && ids.count(*identity) > 0; }
};

// The narrowings a reading accepts.
inline constexpr std::string_view SCOPE_DIALOG = "dialog";
inline constexpr std::string_view SCOPE_FOCUS = "focus";

// One element the numbering walk met, in number order (`number` from 1).
struct Numbered {
  int number = 0;
  platform::UiaElementPtr element;
  int control = 0;
  std::string name;  // "" when unnamed
  std::optional<RuntimeId> identity;
};

// The numbering: walks the window's numbered elements in number order, calling `each`
// until it answers false. Raises UiaError when the window or its descendants cannot be had.
void walk_numbered(platform::WindowHandle window, const std::function<bool(Numbered&)>& each);

// The dialog open in a window: the last dialog of its raw view in tree order, or nullptr.
// Raises UiaError when the search fails.
platform::UiaElementPtr topmost_dialog(platform::UiaElement& window);

// The window's numbered controls in number order, at most `limit`; an empty list is a
// normal answer. Raises UiaError as the walk does.
std::vector<Found> read_window(platform::WindowHandle window, int limit = READ_LIMIT);

// The part of the window `within` names ("dialog" or "focus"), or nothing when the window
// has no such part or it cannot be read.
std::optional<Scope> scope_in(platform::WindowHandle window, std::string_view within);

// A screen rectangle in the client area's coordinates, clipped to it; nothing when it is
// missing, has no area, or less than two pixels remain either way.
std::optional<Box> client_box(const std::optional<platform::ScreenRect>& rect,
                              const std::optional<platform::ClientFrame>& frame);

// The state words of an element of a type: its value, open or closed, toggle and
// selection, joined with ", " ("" when none).
std::string state_words(platform::UiaElement& element, int control);

// The controls a narrowed reading shows: those `scope` holds (when given) that mention
// `words` (when given and not empty); numbers unchanged.
std::vector<Found> shown_controls(const std::vector<Found>& controls, const std::optional<Scope>& scope,
                                  const std::optional<std::string>& words);

}  // namespace vellora::selfdrive
