// Where the numbered controls of a window are now, for outlining them on a picture and
// clicking one by number: one property per control, and for a window in front a hit test
// at each control's centre, so that a control something covers is not outlined over it.
#pragma once

#include <optional>
#include <vector>

#include "platform/desktop_windows.h"
#include "selfdrive/controls.h"

namespace vellora::selfdrive {

// One numbered control placed: its number, what the number stands for, its client box
// (nothing when it has no position on screen or is covered) and whether a hit test found
// it covered.
struct Placed {
  int number = 0;
  Signature signature;
  std::optional<Box> box;
  bool hidden = false;
  bool operator==(const Placed&) const = default;
};

// The window's numbered controls placed, in number order, at most `limit`; with
// `hit_test`, each control with a box is tested at its centre. Raises UiaError when the
// window cannot be walked.
std::vector<Placed> boxes(platform::WindowHandle window, int limit = READ_LIMIT, bool hit_test = false);

// Where the control the last reading numbered `index` is now, found again as acting finds
// it, as a client box; nothing when it has no position on screen. Raises UiaError or
// Renumbered as the finding does.
std::optional<Box> box_of(platform::WindowHandle window, int index, const std::optional<Signature>& expect);

}  // namespace vellora::selfdrive
