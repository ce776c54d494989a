// Xlib stays in this file: its macros (Status, None, Bool) clash with the program's names.
#include "ui/posix/window_close_request.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vellora::test {

// Asks every viewable top-level window of process `pid` on this display to close, as a
// window manager does when the user closes one; answers how many were asked.
int ask_windows_to_close(int pid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom close_atom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  Window root = DefaultRootWindow(display);
  Window root_back = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  int asked = 0;
  if (pid_atom != None && XQueryTree(display, root, &root_back, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                             &data) != Success) {
        continue;
      }
      const bool ours = data && items == 1 && static_cast<int>(*reinterpret_cast<unsigned long*>(data)) == pid;
      if (data) XFree(data);
      XWindowAttributes attributes{};
      if (!ours || !XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) {
        continue;
      }
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = children[i];
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(close_atom);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, children[i], False, NoEventMask, &event);
      ++asked;
    }
  }
  if (children) XFree(children);
  XFlush(display);
  XCloseDisplay(display);
  return asked;
}

}  // namespace vellora::test
