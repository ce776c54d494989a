// What Windows hands a frame with the two messages it sends while drawing the frame's menu
// bar (the bar's background, and one item of it). They are not in the platform's headers.
#pragma once

#include <windows.h>

namespace vellora::ui::native {

struct UahMenu {
  HMENU hmenu;
  HDC hdc;
  DWORD flags;
};

struct UahDrawMenuItem {
  DRAWITEMSTRUCT dis;
  UahMenu um;
  int position;  // the item's position in the bar, from 0
};

#ifdef _WIN64
static_assert(sizeof(UahMenu) == 24 && sizeof(UahDrawMenuItem) == 96);
#endif

}  // namespace vellora::ui::native
