#include "selfdrive/pictures.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "selfdrive/glyphs.h"
#include "selfdrive/window_tests.h"
#include "store/applog.h"

namespace vellora::selfdrive {
namespace {

constexpr int SPACINGS[] = {25, 50, 100, 200, 400, 800};
constexpr int MOST_COLUMNS = 14;
constexpr int FINGERPRINT_EDGE = 320;
constexpr int TOLERANCE = 16;
constexpr int SPOT_RADIUS = 40;
constexpr int SPOT_NOTICEABLE = 12;
constexpr int WINDOW_NOTICEABLE = 600;
constexpr std::size_t BLANK_STRIDE = 997 * 4;

struct Colour {
  std::uint8_t red, green, blue;
};
constexpr Colour MAGENTA{255, 0, 255};
constexpr Colour YELLOW{255, 255, 0};
constexpr Colour CYAN{0, 255, 255};
constexpr Colour BLACK{0, 0, 0};

void put(Pixels& p, int x, int y, Colour c) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  char* at = p.bgra.data() + (static_cast<std::size_t>(y) * p.width + x) * 4;
  at[0] = static_cast<char>(c.blue);
  at[1] = static_cast<char>(c.green);
  at[2] = static_cast<char>(c.red);
}

void fill(Pixels& p, int left, int top, int right, int bottom, Colour c) {
  for (int y = std::max(top, 0); y < std::min(bottom, p.height); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, p.width); ++x) put(p, x, y, c);
  }
}

// Writes `text` black on an opaque background with its top left at (x, y); the glyphs are
// doubled once a cell is wide enough to take them.
void label(Pixels& p, int x, int y, const std::string& text, Colour background, int size) {
  const int advance = (GLYPH_WIDTH + 1) * size;
  fill(p, x, y, x + advance * static_cast<int>(text.size()) + size, y + (GLYPH_HEIGHT + 2) * size, background);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::optional<Glyph> g = glyph(text[i]);
    if (!g) continue;
    const int gx = x + size + static_cast<int>(i) * advance;
    for (int row = 0; row < GLYPH_HEIGHT; ++row) {
      for (int col = 0; col < GLYPH_WIDTH; ++col) {
        if (!((*g)[static_cast<std::size_t>(row)] & (0x10 >> col))) continue;
        fill(p, gx + col * size, y + size + row * size, gx + (col + 1) * size, y + size + (row + 1) * size, BLACK);
      }
    }
  }
}

void append_be32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void chunk(std::string& out, const char* type, const std::string& body) {
  append_be32(out, static_cast<std::uint32_t>(body.size()));
  std::string typed(type, 4);
  typed += body;
  out += typed;
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  append_be32(out, static_cast<std::uint32_t>(crc));
}

int whole(double v) { return static_cast<int>(std::floor(v)); }

// A client box and the output size for a long edge, never enlarged.
struct Sizing {
  platform::ClientFrame frame;
  double scale = 1;
  int out_width = 1;
  int out_height = 1;
};

Sizing size_for(platform::WindowHandle window, int long_edge) {
  const std::optional<platform::ClientFrame> frame = platform::client_frame(window);
  if (!frame || frame->width <= 0 || frame->height <= 0) {
    throw CaptureError("The window has nothing in it to photograph.");
  }
  Sizing s{*frame};
  s.scale = std::min(1.0, static_cast<double>(long_edge) / std::max(frame->width, frame->height));
  s.out_width = std::max(1, whole(frame->width * s.scale));
  s.out_height = std::max(1, whole(frame->height * s.scale));
  return s;
}

// The ways of photographing, best first.
std::vector<platform::CaptureWay> ways_for(platform::WindowHandle window) {
  if (in_front(window)) return {platform::CaptureWay::screen, platform::CaptureWay::printwindow};
  return {platform::CaptureWay::printwindow, platform::CaptureWay::screen};
}

}  // namespace

std::string Grid::legend() const {
  return "A labelled grid is drawn over it. Cells are " + std::to_string(spacing) + " by " + std::to_string(spacing) +
         " pixels, A1 starts at 0,0, and the grid runs A to " + column_name(std::max(columns - 1, 0)) +
         " across and 1 to " + std::to_string(rows) +
         " down. Each label sits in its own cell's top left corner, so read a position off the nearest label rather "
         "than estimating from the edge of the picture.";
}

std::string Shot::legend(const std::string& name) const {
  std::string text = "A picture of " + (title.empty() ? name : title) + ". It is " + std::to_string(width) + " by " +
                     std::to_string(height) +
                     " pixels, measured inside the window's frame: 0,0 is the top left of the content, which is the "
                     "same coordinate space click and scroll take.";
  text += " " + grid.legend();
  if (marked) {
    text += " " + std::to_string(marked) +
            " controls are outlined in cyan, each labelled with its number. Use activate with that number rather "
            "than clicking, and if a control has no name, name it from what the picture shows.";
    if (renumbered) {
      text +=
          " THE NUMBERS HAVE CHANGED since your last look, because the window has. Use the numbers on this picture: "
          "a number from that look may now press a different control.";
    }
  }
  if (hidden) {
    text += " " + std::to_string(hidden) +
            " more are covered by something on top of them, such as a dialog, so they are not outlined. Look still "
            "lists them, but they cannot be seen, so do not use them while whatever covers them is open.";
  }
  if (source == PRINTWINDOW) {
    text +=
        " This one was drawn by the window itself rather than taken off the screen, which some applications do "
        "incompletely. If an area looks empty, bring the window to the front and look again before believing it.";
  }
  return text;
}

Grid choose_grid(int width, int height) {
  int spacing = 800;
  for (int s : SPACINGS) {
    if (width / s <= MOST_COLUMNS) {
      spacing = s;
      break;
    }
  }
  return {spacing, (width + spacing - 1) / spacing, (height + spacing - 1) / spacing};
}

std::string column_name(int column) {
  std::string name;
  for (int n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

std::string png_of(const Pixels& p) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(p.height) * (static_cast<std::size_t>(p.width) * 3 + 1));
  for (int y = 0; y < p.height; ++y) {
    raw += '\0';
    const char* row = p.bgra.data() + static_cast<std::size_t>(y) * p.width * 4;
    const std::size_t start = raw.size();
    raw.resize(start + static_cast<std::size_t>(p.width) * 3);
    char* out = raw.data() + start;
    for (int x = 0; x < p.width; ++x, row += 4, out += 3) {
      out[0] = row[2];
      out[1] = row[1];
      out[2] = row[0];
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6) != Z_OK) {
    throw CaptureError("The picture could not be compressed.");
  }
  packed.resize(packed_size);
  std::string header;
  append_be32(header, static_cast<std::uint32_t>(p.width));
  append_be32(header, static_cast<std::uint32_t>(p.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string file("\x89PNG\r\n\x1a\n", 8);
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", packed);
  chunk(file, "IEND", {});
  return file;
}

bool blank(const std::string& bgra) {
  if (bgra.size() < 8) return true;
  for (std::size_t at = 0; at + 3 <= bgra.size(); at += BLANK_STRIDE) {
    if (bgra.compare(at, 3, bgra, 0, 3) != 0) return false;
  }
  return true;
}

void draw_grid(Pixels& p, const Grid& grid, double scale) {
  for (int c = 1; c < grid.columns; ++c) {
    const int x = whole(c * grid.spacing * scale);
    fill(p, x, 0, x + 1, p.height, MAGENTA);
  }
  for (int r = 1; r < grid.rows; ++r) {
    const int y = whole(r * grid.spacing * scale);
    fill(p, 0, y, p.width, y + 1, MAGENTA);
  }
  const int size = grid.spacing * scale >= 60 ? 2 : 1;
  for (int c = 0; c < grid.columns; ++c) {
    for (int r = 0; r < grid.rows; ++r) {
      label(p, whole(c * grid.spacing * scale) + 2, whole(r * grid.spacing * scale) + 1,
            column_name(c) + std::to_string(r + 1), YELLOW, size);
    }
  }
}

void draw_outlines(Pixels& p, const std::vector<std::pair<int, Box>>& marks, double scale) {
  for (const auto& [number, box] : marks) {
    const int left = whole(box.left * scale);
    const int top = whole(box.top * scale);
    const int right = whole(box.right * scale);
    const int bottom = whole(box.bottom * scale);
    fill(p, left, top, right, top + 2, CYAN);
    fill(p, right - 2, top, right, bottom, CYAN);
    fill(p, left, bottom - 2, right, bottom, CYAN);
    fill(p, left, top, left + 2, bottom, CYAN);
    label(p, left + 2, top + 2, std::to_string(number), CYAN, 1);
  }
}

Shot grab(platform::WindowHandle window, int long_edge, bool grid, const std::vector<std::pair<int, Box>>& marks,
          int hidden, bool renumbered) {
  if (!platform::is_window(window)) throw CaptureError("That window has closed.");
  if (!platform::process_dpi_aware()) {
    log_line(
        "capture: this process is NOT DPI aware, so coordinates will be virtualised and will not match the screen");
  }
  const Sizing s = size_for(window, long_edge);
  const Grid ruler = choose_grid(s.frame.width, s.frame.height);
  const platform::ClientRegion region{0, 0, s.frame.width, s.frame.height};
  std::optional<std::string> failure;
  int blanks = 0;
  for (platform::CaptureWay way : ways_for(window)) {
    Pixels pixels;
    try {
      pixels = platform::capture_client(window, way, region, s.out_width, s.out_height);
    } catch (const platform::PixelsRefused&) {
      throw;
    } catch (const CaptureError& e) {
      failure = e.what();
      continue;
    }
    if (blank(pixels.bgra)) {
      ++blanks;
      log_line(way == platform::CaptureWay::printwindow
                   ? "capture: PrintWindow returned a blank image, falling back "
                     "to the screen"
                   : "capture: the screen read blank, falling back to PrintWindow");
      continue;
    }
    if (grid) draw_grid(pixels, ruler, s.scale);
    if (!marks.empty()) draw_outlines(pixels, marks, s.scale);
    Shot shot;
    shot.png = png_of(pixels);
    shot.title = platform::window_title(window);
    shot.width = s.frame.width;
    shot.height = s.frame.height;
    shot.scale = s.scale;
    shot.grid = ruler;
    shot.source = way == platform::CaptureWay::screen ? SCREEN : PRINTWINDOW;
    shot.marked = static_cast<int>(marks.size());
    shot.hidden = hidden;
    shot.renumbered = renumbered;
    return shot;
  }
  if (blanks == 2)
    throw CaptureError("The window photographed as a blank image both ways, so there is nothing to look at.");
  throw CaptureError(failure.value_or("Windows refused to draw the window."));
}

std::optional<Fingerprint> fingerprint(platform::WindowHandle window) {
  try {
    const Sizing s = size_for(window, FINGERPRINT_EDGE);
    Pixels p = platform::capture_client(window, ways_for(window).front(), {0, 0, s.frame.width, s.frame.height},
                                        s.out_width, s.out_height);
    if (blank(p.bgra)) return std::nullopt;
    return Fingerprint{std::move(p.bgra), p.width, 1.0 / (s.scale * s.scale), WINDOW_NOTICEABLE};
  } catch (const std::exception& e) {
    log_line(std::string("fingerprint: ") + (dynamic_cast<const CaptureError*>(&e) ? "CaptureError" : "error") + ": " +
             e.what());
    return std::nullopt;
  }
}

std::optional<Fingerprint> spot(platform::WindowHandle window, int x, int y) {
  try {
    const std::optional<platform::ClientFrame> frame = platform::client_frame(window);
    if (!frame) return std::nullopt;
    const int left = std::max(x - SPOT_RADIUS, 0);
    const int top = std::max(y - SPOT_RADIUS, 0);
    const int right = std::min(x + SPOT_RADIUS, frame->width);
    const int bottom = std::min(y + SPOT_RADIUS, frame->height);
    if (right <= left || bottom <= top) return std::nullopt;
    const int w = right - left;
    const int h = bottom - top;
    Pixels p = platform::capture_client(window, ways_for(window).front(), {left, top, w, h}, w, h);
    return Fingerprint{std::move(p.bgra), p.width, 1.0, SPOT_NOTICEABLE};
  } catch (const std::exception& e) {
    log_line(std::string("spot: ") + (dynamic_cast<const CaptureError*>(&e) ? "CaptureError" : "error") + ": " +
             e.what());
    return std::nullopt;
  }
}

std::optional<bool> moved(const std::optional<Fingerprint>& before, const std::optional<Fingerprint>& after) {
  if (!before || !after || before->bits.size() != after->bits.size() || before->width == 0) return std::nullopt;
  const int needed = std::max(1, static_cast<int>(std::ceil(before->noticeable / before->pixel_area - 1e-9)));
  const std::size_t row = static_cast<std::size_t>(before->width) * 4;
  int changed = 0;
  for (std::size_t start = 0; start < before->bits.size(); start += row) {
    const std::size_t length = std::min(row, before->bits.size() - start);
    if (before->bits.compare(start, length, after->bits, start, length) == 0) continue;
    for (std::size_t at = start; at + 4 <= start + length; at += 4) {
      for (int b = 0; b < 3; ++b) {
        const int d =
            static_cast<unsigned char>(before->bits[at + b]) - static_cast<unsigned char>(after->bits[at + b]);
        if (d > TOLERANCE || d < -TOLERANCE) {
          if (++changed >= needed) return true;
          break;
        }
      }
    }
  }
  return false;
}

}  // namespace vellora::selfdrive
