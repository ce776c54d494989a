#include "selfdrive/boxes.h"

#include <algorithm>

#include "selfdrive/acting.h"
#include "selfdrive/uia_words.h"
#include "store/applog.h"

namespace vellora::selfdrive {
namespace {

using platform::UiaElement;
using platform::UiaElementPtr;

constexpr int POINT_WALK = 16;
constexpr int ANCESTOR_WALK = 40;

// Whether `id` is among the element's ancestors, at most ANCESTOR_WALK levels up.
bool inside(UiaElement& element, const RuntimeId& id) {
  UiaElementPtr up = element.parent();
  for (int walked = 0; up && walked < ANCESTOR_WALK; ++walked) {
    if (up->runtime_id() == id) return true;
    up = up->parent();
  }
  return false;
}

// The dialog open in one window, looked up at most once and only when a hit test needs it.
class OpenDialog {
 public:
  explicit OpenDialog(platform::WindowHandle window) : window_(window) {}
  const std::optional<RuntimeId>& id() {
    if (looked_) return id_;
    looked_ = true;
    try {
      UiaElementPtr root = platform::automation().element_from_handle(window_);
      if (UiaElementPtr dialog = topmost_dialog(*root)) id_ = dialog->runtime_id();
    } catch (const UiaError&) {
      id_.reset();
    }
    log_line(std::string("boxes: dialog open: ") + (id_ ? "True" : "False"));
    return id_;
  }

 private:
  platform::WindowHandle window_;
  bool looked_ = false;
  std::optional<RuntimeId> id_;
};

void log_verdict(UiaElement& control, int x, int y, const char* verdict) {
  std::string on_top = "nothing readable";
  try {
    UiaElementPtr hit = platform::automation().element_from_point(x, y);
    on_top = role_word(hit->control_type()) + " '" + hit->name() + "'";
  } catch (const UiaError&) {
  }
  log_line("boxes: " + role_word(control.control_type()) + " '" + control.name() + "' " + verdict + " " + on_top +
           " is on top at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
}

// Whether the control is on top at a screen point; in doubt, it is.
bool on_top(UiaElement& control, int x, int y, OpenDialog& dialog) {
  const std::optional<RuntimeId> id = control.runtime_id();
  if (!id) return true;
  UiaElementPtr hit;
  try {
    hit = platform::automation().element_from_point(x, y);
  } catch (const UiaError&) {
    return true;
  }
  const std::optional<RuntimeId> hit_id = hit->runtime_id();
  {
    UiaElementPtr up = hit->parent();
    if (hit_id == id) return true;
    for (int walked = 1; up && walked < POINT_WALK; ++walked) {
      if (up->runtime_id() == id) return true;
      up = up->parent();
    }
  }
  if (hit_id && inside(control, *hit_id)) {
    const std::optional<RuntimeId>& open = dialog.id();
    if (open && !inside(control, *open) && open != id) {
      log_verdict(control, x, y, "hidden, outside the open dialog, though");
      return false;
    }
    log_verdict(control, x, y, "kept, as its container");
    return true;
  }
  log_verdict(control, x, y, "hidden, as");
  return false;
}

}  // namespace

std::vector<Placed> boxes(platform::WindowHandle window, int limit, bool hit_test) {
  const std::optional<platform::ClientFrame> frame = platform::client_frame(window);
  OpenDialog dialog(window);
  std::vector<Placed> placed;
  walk_numbered(window, [&](Numbered& item) {
    if (static_cast<int>(placed.size()) >= limit) return false;
    Placed p{item.number, {item.control, item.name}, client_box(item.element->bounding_rect(), frame), false};
    if (hit_test && p.box && frame) {
      const int x = frame->left + (p.box->left + p.box->right) / 2;
      const int y = frame->top + (p.box->top + p.box->bottom) / 2;
      if (!on_top(*item.element, x, y, dialog)) {
        p.hidden = true;
        p.box.reset();
      }
    }
    placed.push_back(std::move(p));
    return true;
  });
  return placed;
}

std::optional<Box> box_of(platform::WindowHandle window, int index, const std::optional<Signature>& expect) {
  const std::optional<platform::ClientFrame> frame = platform::client_frame(window);
  std::optional<Box> box;
  with_element(window, index, expect, [&](UiaElement& e) { box = client_box(e.bounding_rect(), frame); });
  return box;
}

}  // namespace vellora::selfdrive
