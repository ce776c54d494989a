// Photographing a window's client area: copied off the screen, or drawn by the window
// itself on request, scaled in the same step to the size asked for. The pixels come back
// as 32-bit rows, top down. Each call runs on the caller's thread and keeps nothing; on
// Linux the simulated desktop's windows are photographed (platform/posix/simulated_desktop.h).
#pragma once

#include <stdexcept>
#include <string>

#include "platform/desktop_windows.h"

namespace vellora::platform {

// Pixels in rows top down, four bytes each: blue, green, red and a byte that carries nothing.
struct Pixels {
  int width = 0;
  int height = 0;
  std::string bgra;
};

// The window could not be photographed this way; the message is a complete sentence.
class CaptureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The drawing was made but its pixels could not be read ("Windows would not hand over the
// pixels."): no other way is worth trying.
class PixelsRefused : public CaptureError {
 public:
  using CaptureError::CaptureError;
};

enum class CaptureWay {
  screen,       // the region's screen rectangle, with whatever covers it
  printwindow,  // the window's own drawing of itself, with full content rendering
};

// A region of the client area in client pixels.
struct ClientRegion {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Draws the region of the window's client area one way, stretched to `out_width` by
// `out_height` with halftone scaling. Raises CaptureError ("Windows refused to draw the
// window.") when the way fails, PixelsRefused when the pixels cannot be read.
Pixels capture_client(WindowHandle window, CaptureWay way, const ClientRegion& region, int out_width, int out_height);

}  // namespace vellora::platform
