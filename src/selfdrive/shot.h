// A picture of a window's client area, with what is needed to use it; taking pictures is
// selfdrive/pictures.h.
#pragma once

#include <string>
#include <string_view>

namespace vellora::selfdrive {

// How a picture was taken: copied off the screen, or drawn by the window on request.
inline constexpr std::string_view SCREEN = "screen";
inline constexpr std::string_view PRINTWINDOW = "printwindow";

// Where the ruler's lines are, in the window's own pixels.
struct Grid {
  int spacing = 0;  // the side of one cell
  int columns = 0;
  int rows = 0;
  // The grid's sentence for Claude.
  std::string legend() const;
  bool operator==(const Grid&) const = default;
};

struct Shot {
  std::string png;    // the picture as a PNG file's bytes
  std::string title;  // the window's title when taken
  int width = 0;      // the client area's size in window pixels
  int height = 0;
  double scale = 1.0;  // picture pixels per window pixel, at most 1
  Grid grid;
  std::string source;       // SCREEN or PRINTWINDOW
  int marked = 0;           // controls outlined
  int hidden = 0;           // controls left unoutlined because something covers them
  bool renumbered = false;  // the outlines' numbering differs from the last look's
  // The text sent beside the picture; `name` stands in for an empty title.
  std::string legend(const std::string& name) const;
};

}  // namespace vellora::selfdrive
