#include "selfdrive/window_tests.h"

namespace vellora::selfdrive {
namespace {
// An owner chain longer than this is taken to loop back on itself.
constexpr int MOST_OWNERS = 256;
}  // namespace

bool on_screen(WindowHandle window) {
  if (!platform::window_visible(window)) return false;
  const auto cloak = platform::window_cloak(window);
  return !cloak || *cloak == 0;
}

bool owned_by(WindowHandle window, WindowHandle target) {
  if (window == platform::NO_WINDOW || target == platform::NO_WINDOW) return false;
  WindowHandle owner = platform::window_owner(window);
  for (int step = 0; owner != platform::NO_WINDOW && step < MOST_OWNERS; ++step) {
    if (owner == target || platform::window_root(owner) == target) return true;
    owner = platform::window_owner(owner);
  }
  return false;
}

bool in_front(WindowHandle target) {
  if (target == platform::NO_WINDOW) return false;
  const WindowHandle front = platform::foreground_window();
  return front != platform::NO_WINDOW && (front == target || owned_by(front, target));
}

}  // namespace vellora::selfdrive
