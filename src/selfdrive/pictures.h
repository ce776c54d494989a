// Pictures of a window's client area for Claude: a PNG (the program's own encoder over
// zlib) with a labelled grid to read positions off and numbered outlines around the
// controls the tree can place; and small pixel readings of a window or of the area around
// a point, compared as evidence that an action changed something on screen. The way of
// taking a picture is chosen by whether the window is in front, and a blank one is never
// accepted. Everything is measured in client pixels.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_capture.h"
#include "selfdrive/controls.h"
#include "selfdrive/shot.h"

namespace vellora::selfdrive {

using platform::CaptureError;
using platform::Pixels;

// The long edge of a picture for Claude; smaller windows are not enlarged.
inline constexpr int VISION_LONG_EDGE = 1280;

// A pixel reading of a window or part of it.
struct Fingerprint {
  std::string bits;       // rows top down, blue, green, red and an unused byte each
  int width = 0;          // pixels per row
  double pixel_area = 1;  // window pixels one reading pixel stands for
  int noticeable = 600;   // window pixels that must change before a change counts
};

// The grid for a client area: the first spacing of 25, 50, 100, 200, 400 and 800 giving at
// most 14 columns (800 when none does), columns and rows rounded up.
Grid choose_grid(int width, int height);

// A column's name as in a spreadsheet: 0 "A", 25 "Z", 26 "AA", 702 "AAA".
std::string column_name(int column);

// The PNG file of the pixels: 8-bit RGB, one IDAT at zlib level 6, no filter.
std::string png_of(const Pixels& pixels);

// Whether a picture is blank: fewer than 8 bytes, or every 997th pixel's colour equal to
// the first's.
bool blank(const std::string& bgra);

// Draws the grid (magenta lines, labels black on yellow) onto a picture taken at `scale`.
void draw_grid(Pixels& pixels, const Grid& grid, double scale);

// Draws the outlines (cyan, two pixels, the number black on cyan) of (number, client box).
void draw_outlines(Pixels& pixels, const std::vector<std::pair<int, Box>>& marks, double scale);

// A picture of the window's client area. Raises CaptureError.
Shot grab(platform::WindowHandle window, int long_edge = VISION_LONG_EDGE, bool grid = true,
          const std::vector<std::pair<int, Box>>& marks = {}, int hidden = 0, bool renumbered = false);

// A small reading of the whole client area (long edge 320), or nothing when the window
// cannot be read or reads blank. Never raises.
std::optional<Fingerprint> fingerprint(platform::WindowHandle window);

// A full-resolution reading of the square 40 pixels each way around a client point, clipped
// to the client area; nothing when that is empty or cannot be read. Never raises.
std::optional<Fingerprint> spot(platform::WindowHandle window, int x, int y);

// Whether at least the noticeable area changed between two readings; nothing when either
// is missing, their sizes differ, or the first has no width.
std::optional<bool> moved(const std::optional<Fingerprint>& before, const std::optional<Fingerprint>& after);

}  // namespace vellora::selfdrive
