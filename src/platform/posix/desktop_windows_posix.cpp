// Linux: the desktop is simulated; a handle the desktop does not hold reads as no window.
// Windows are kept in their stacking order, the top one last.
#include "platform/posix/simulated_desktop.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vellora::platform {
namespace {

struct Desktop {
  std::mutex mutex;
  std::map<WindowHandle, simulated::Window> windows;
  std::vector<WindowHandle> stacking;  // bottom first
  std::map<unsigned long, std::string> paths;
  std::map<std::string, std::string> descriptions;
  bool dpi_aware = true;
  std::map<WindowHandle, int> clicks;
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

void put_on_top(Desktop& d, WindowHandle handle) {
  d.stacking.erase(std::remove(d.stacking.begin(), d.stacking.end(), handle), d.stacking.end());
  d.stacking.push_back(handle);
}

// Windows in enumeration order: top of the stacking order first.
std::vector<WindowHandle> top_down(Desktop& d) { return {d.stacking.rbegin(), d.stacking.rend()}; }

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

bool is_window(WindowHandle window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  return find(d, window) != nullptr;
}

std::vector<WindowHandle> top_level_windows() {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  std::vector<WindowHandle> out;
  for (WindowHandle h : top_down(d)) {
    if (d.windows.at(h).parent == NO_WINDOW) out.push_back(h);
  }
  return out;
}

std::vector<WindowHandle> child_windows(WindowHandle window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  std::vector<WindowHandle> out;
  std::vector<WindowHandle> parents{window};
  for (std::size_t i = 0; i < parents.size() && parents.size() < 4096; ++i) {
    for (const auto& [h, w] : d.windows) {
      if (w.parent == parents[i]) {
        out.push_back(h);
        parents.push_back(h);
      }
    }
  }
  return out;
}

WindowHandle child_of_class(WindowHandle window, const std::string& class_name) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  for (const auto& [h, w] : d.windows) {
    if (w.parent == window && window != NO_WINDOW && w.class_name == class_name) return h;
  }
  return NO_WINDOW;
}

WindowHandle top_level_of_class(const std::string& class_name) {
  for (WindowHandle h : top_level_windows()) {
    if (window_class_name(h) == class_name) return h;
  }
  return NO_WINDOW;
}

unsigned long window_process_id(WindowHandle window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const simulated::Window* w = find(d, window);
  return w ? w->process_id : 0;
}

std::string process_path(unsigned long pid) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const auto it = d.paths.find(pid);
  return it == d.paths.end() ? std::string() : it->second;
}

bool send_button_click(WindowHandle button) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  if (!find(d, button)) return false;
  ++d.clicks[button];
  return true;
}

bool process_dpi_aware() {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  return d.dpi_aware;
}

namespace {

// The colour bytes at a point of a window's own drawing; black outside it or without one.
void pixel_of(const simulated::Window& w, int x, int y, char* out) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (!w.pixels || x < 0 || y < 0 || x >= w.pixels->width || y >= w.pixels->height) return;
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w.pixels->width) + x) * 4;
  if (at + 4 <= w.pixels->bgra.size()) std::copy_n(w.pixels->bgra.data() + at, 4, out);
}

// What the screen shows at a point: the drawing of the topmost visible, uncloaked
// top-level window whose client area holds it.
void screen_pixel(Desktop& d, int x, int y, char* out) {
  out[0] = out[1] = out[2] = out[3] = 0;
  for (WindowHandle h : top_down(d)) {
    const simulated::Window& w = d.windows.at(h);
    if (w.parent != NO_WINDOW || !w.visible || (w.cloak && *w.cloak != 0) || !w.client) continue;
    const ClientFrame& c = *w.client;
    if (x >= c.left && y >= c.top && x < c.left + c.width && y < c.top + c.height) {
      pixel_of(w, x - c.left, y - c.top, out);
      return;
    }
  }
}

}  // namespace

Pixels capture_client(WindowHandle window, CaptureWay way, const ClientRegion& region, int out_width, int out_height) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const simulated::Window* w = find(d, window);
  if (!w || !w->client) throw CaptureError("Windows refused to draw the window.");
  if (way == CaptureWay::printwindow && w->refuses_to_draw) throw CaptureError("Windows refused to draw the window.");
  Pixels out{out_width, out_height, std::string(static_cast<std::size_t>(out_width) * out_height * 4, '\0')};
  for (int oy = 0; oy < out_height; ++oy) {
    const int cy = region.top + static_cast<int>(static_cast<long long>(oy) * region.height / out_height);
    for (int ox = 0; ox < out_width; ++ox) {
      const int cx = region.left + static_cast<int>(static_cast<long long>(ox) * region.width / out_width);
      char* at = out.bgra.data() + (static_cast<std::size_t>(oy) * out_width + ox) * 4;
      if (way == CaptureWay::screen) {
        screen_pixel(d, w->client->left + cx, w->client->top + cy, at);
      } else {
        pixel_of(*w, cx, cy, at);
      }
    }
  }
  return out;
}

namespace simulated {

WindowHandle add_window(const Window& window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const WindowHandle handle = d.next;
  d.next += 4;
  d.windows[handle] = window;
  d.stacking.push_back(handle);
  return handle;
}

void set_window(WindowHandle handle, const Window& window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  if (!d.windows.count(handle)) d.stacking.push_back(handle);
  d.windows[handle] = window;
}

std::optional<Window> window_now(WindowHandle handle) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const Window* w = find(d, handle);
  if (!w) return std::nullopt;
  return *w;
}

void close_window(WindowHandle handle) {
  {
    Desktop& d = desktop();
    std::lock_guard lock(d.mutex);
    d.windows.erase(handle);
    d.stacking.erase(std::remove(d.stacking.begin(), d.stacking.end(), handle), d.stacking.end());
    if (d.foreground == handle) d.foreground = NO_WINDOW;
  }
  forget_elements(handle);
}

void raise_window(WindowHandle handle) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  if (d.windows.count(handle)) put_on_top(d, handle);
}

void set_foreground(WindowHandle handle) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  d.foreground = handle;
  if (d.windows.count(handle)) put_on_top(d, handle);
}

void set_process_path(unsigned long pid, const std::string& path) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  d.paths[pid] = path;
}

void set_file_description(const std::string& path, const std::string& description) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  d.descriptions[path] = description;
}

std::optional<std::string> description_of(const std::string& path) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const auto it = d.descriptions.find(path);
  if (it == d.descriptions.end()) return std::nullopt;
  return it->second;
}

int button_clicks(WindowHandle button) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const auto it = d.clicks.find(button);
  return it == d.clicks.end() ? 0 : it->second;
}

void set_dpi_aware(bool aware) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  d.dpi_aware = aware;
}

Pixels solid(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  Pixels p{width, height, {}};
  p.bgra.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int i = 0; i < width * height; ++i) {
    p.bgra.push_back(static_cast<char>(blue));
    p.bgra.push_back(static_cast<char>(green));
    p.bgra.push_back(static_cast<char>(red));
    p.bgra.push_back(0);
  }
  return p;
}

void clear_desktop() {
  {
    Desktop& d = desktop();
    std::lock_guard lock(d.mutex);
    d.windows.clear();
    d.stacking.clear();
    d.paths.clear();
    d.descriptions.clear();
    d.dpi_aware = true;
    d.clicks.clear();
    d.foreground = NO_WINDOW;
  }
  clear_elements();
  clear_shell();
}

}  // namespace simulated
}  // namespace vellora::platform
