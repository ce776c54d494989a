// Linux: the desktop is simulated; a handle the desktop does not hold reads as no window.
#include "platform/posix/simulated_desktop.h"

#include <map>
#include <mutex>

namespace vellora::platform {
namespace {

struct Desktop {
  std::mutex mutex;
  std::map<WindowHandle, simulated::Window> windows;
  WindowHandle next = 0x10010;
  WindowHandle foreground = NO_WINDOW;
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

const simulated::Window* find(Desktop& d, WindowHandle handle) {
  const auto it = d.windows.find(handle);
  return it == d.windows.end() ? nullptr : &it->second;
}

// Chains longer than this are taken to loop.
constexpr int MOST_PARENTS = 256;

}  // namespace

bool window_visible(WindowHandle window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  for (int depth = 0; depth < MOST_PARENTS; ++depth) {
    const simulated::Window* w = find(d, window);
    if (!w || !w->visible) return false;
    if (w->parent == NO_WINDOW) return true;
    window = w->parent;
  }
  return false;
}

std::optional<std::uint32_t> window_cloak(WindowHandle window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const simulated::Window* w = find(d, window);
  return w ? w->cloak : std::nullopt;
}

WindowHandle window_owner(WindowHandle window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const simulated::Window* w = find(d, window);
  return w ? w->owner : NO_WINDOW;
}

WindowHandle window_root(WindowHandle window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  for (int depth = 0; depth < MOST_PARENTS; ++depth) {
    const simulated::Window* w = find(d, window);
    if (!w) return NO_WINDOW;
    if (w->parent == NO_WINDOW) return window;
    window = w->parent;
  }
  return NO_WINDOW;
}

WindowHandle foreground_window() {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  return d.foreground;
}

std::string window_class_name(WindowHandle window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const simulated::Window* w = find(d, window);
  return w ? w->class_name.substr(0, 127) : std::string();
}

std::string window_title(WindowHandle window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const simulated::Window* w = find(d, window);
  return w ? w->title.substr(0, 199) : std::string();
}

std::optional<ClientFrame> client_frame(WindowHandle window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const simulated::Window* w = find(d, window);
  return w ? w->client : std::nullopt;
}

namespace simulated {

WindowHandle add_window(const Window& window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const WindowHandle handle = d.next;
  d.next += 4;
  d.windows[handle] = window;
  return handle;
}

void set_window(WindowHandle handle, const Window& window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  d.windows[handle] = window;
}

void set_foreground(WindowHandle handle) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  d.foreground = handle;
}

void clear_desktop() {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  d.windows.clear();
  d.foreground = NO_WINDOW;
  clear_elements();
}

}  // namespace simulated
}  // namespace vellora::platform
