// Window pictures on the simulated desktop: the grid and its labels, the PNG bytes, the
// blank test and the choice of way, the legends, and the pixel readings that tell whether
// an action changed something on screen.
#include "selfdrive/pictures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "selfdrive/simulated_fixture.h"

namespace vellora::selfdrive {
namespace {

namespace sim = platform::simulated;
using platform::WindowHandle;

// A drawing that is not blank: a gradient.
Pixels pattern(int width, int height, int red = 100) {
  Pixels p = sim::solid(width, height, 0, 0, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      char* at = p.bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      at[0] = static_cast<char>(x % 256);
      at[1] = static_cast<char>(y % 256);
      at[2] = static_cast<char>(red);
    }
  }
  return p;
}

std::array<int, 3> rgb(const Pixels& p, int x, int y) {
  const char* at = p.bgra.data() + (static_cast<std::size_t>(y) * p.width + x) * 4;
  return {static_cast<unsigned char>(at[2]), static_cast<unsigned char>(at[1]), static_cast<unsigned char>(at[0])};
}

std::uint32_t be32(const std::string& s, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

struct Chunk {
  std::string type;
  std::string body;
};

// The chunks of a PNG file, each CRC checked.
std::vector<Chunk> chunks(const std::string& png) {
  std::vector<Chunk> out;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png, at);
    const std::string typed = png.substr(at + 4, 4 + length);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    EXPECT_EQ(be32(png, at + 8 + length), crc) << typed.substr(0, 4);
    out.push_back({typed.substr(0, 4), typed.substr(4)});
    at += 12 + length;
  }
  return out;
}

std::string inflated(const std::string& packed, std::size_t size) {
  std::string out(size, '\0');
  uLongf got = size;
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &got, reinterpret_cast<const Bytef*>(packed.data()),
                       static_cast<uLong>(packed.size())),
            Z_OK);
  out.resize(got);
  return out;
}

TEST(PictureGrid, SpacingColumnsRowsAndNames) {
  struct Case {
    int width, height;
    Grid grid;
  } cases[] = {
      {1920, 1080, {200, 10, 6}}, {800, 600, {100, 8, 6}},
      {300, 200, {25, 12, 8}},    {12000, 700, {800, 15, 1}},  // none fits 14 columns
      {1, 1, {25, 1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_grid(c.width, c.height), c.grid) << c.width << "x" << c.height;
  const std::pair<int, const char*> names[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}};
  for (const auto& [column, name] : names) EXPECT_EQ(column_name(column), name) << column;
  EXPECT_EQ(choose_grid(1920, 1080).legend(),
            "A labelled grid is drawn over it. Cells are 200 by 200 pixels, A1 starts at 0,0, and the grid runs A to J "
            "across and 1 to 6 down. Each label sits in its own cell's top left corner, so read a position off the "
            "nearest label rather than estimating from the edge of the picture.");
}

TEST(PictureGrid, LinesAndLabelsAreDrawnAtTheScaledPositions) {
  // A 1920 by 1080 client area at two thirds: the second column's line at 133, its label at 135, 1.
  Pixels p = sim::solid(1280, 720, 10, 20, 30);
  draw_grid(p, choose_grid(1920, 1080), 2.0 / 3.0);
  EXPECT_EQ(rgb(p, 133, 400), (std::array<int, 3>{255, 0, 255})) << "the line";
  EXPECT_EQ(rgb(p, 135, 1), (std::array<int, 3>{255, 255, 0})) << "the B1 label's corner";
  EXPECT_EQ(rgb(p, 134, 1), (std::array<int, 3>{10, 20, 30})) << "left of the label";
  EXPECT_EQ(rgb(p, 200, 390), (std::array<int, 3>{10, 20, 30})) << "inside a cell";

  Pixels q = sim::solid(100, 100, 0, 0, 0);
  draw_outlines(q, {{7, Box{10, 20, 60, 80}}}, 1.0);
  EXPECT_EQ(rgb(q, 30, 21), (std::array<int, 3>{0, 255, 255})) << "the top edge, two pixels";
  EXPECT_EQ(rgb(q, 59, 50), (std::array<int, 3>{0, 255, 255})) << "the right edge";
  EXPECT_EQ(rgb(q, 30, 50), (std::array<int, 3>{0, 0, 0})) << "inside";
}

TEST(PictureFile, OnePixelIsTheSignatureAndThreeChunks) {
  Pixels p = sim::solid(1, 1, 200, 100, 50);
  const std::vector<Chunk> c = chunks(png_of(p));
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].type, "IHDR");
  EXPECT_EQ(c[0].body, std::string("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13));
  EXPECT_EQ(c[1].type, "IDAT");
  EXPECT_EQ(inflated(c[1].body, 16), std::string("\0\xc8\x64\x32", 4)) << "filter 0, then red, green, blue";
  EXPECT_EQ(c[2].type, "IEND");
  EXPECT_TRUE(c[2].body.empty());

  const Pixels wide = pattern(300, 7);
  const std::vector<Chunk> w = chunks(png_of(wide));
  const std::string rows = inflated(w[1].body, 7 * 901 + 1);
  ASSERT_EQ(rows.size(), 7u * 901);
  EXPECT_EQ(rows[901], '\0') << "each row starts with its filter byte";
  EXPECT_EQ(static_cast<unsigned char>(rows[901 + 1 + 3 * 299]), 100) << "the last pixel of the second row, red";
  EXPECT_EQ(static_cast<unsigned char>(rows[901 + 1 + 3 * 299 + 2]), 299 % 256) << "and its blue";
}

TEST(PictureFile, BlankMeansTheSampledPixelsAllMatch) {
  struct Case {
    const char* what;
    int differing_pixel;  // -1: none
    bool blank;
  } cases[] = {
      {"one colour", -1, true},
      {"a pixel on the stride differs", 997, false},
      {"a pixel between samples differs", 500, true},
  };
  for (const auto& c : cases) {
    Pixels p = sim::solid(100, 100, 1, 2, 3);
    if (c.differing_pixel >= 0) p.bgra[static_cast<std::size_t>(c.differing_pixel) * 4] = 9;
    EXPECT_EQ(blank(p.bgra), c.blank) << c.what;
  }
  EXPECT_TRUE(blank(std::string(7, 'x'))) << "fewer than 8 bytes";
}

TEST(PictureLegend, SentencesInOrder) {
  Shot shot;
  shot.width = 800;
  shot.height = 600;
  shot.grid = choose_grid(800, 600);
  shot.source = PRINTWINDOW;
  shot.marked = 3;
  shot.hidden = 2;
  shot.renumbered = true;
  const std::string legend = shot.legend("Player");
  const char* const in_order[] = {"A picture of Player. It is 800 by 600 pixels",
                                  "A labelled grid is drawn over it. Cells are 100 by 100",
                                  "3 controls are outlined in cyan",
                                  "THE NUMBERS HAVE CHANGED",
                                  "2 more are covered by something on top of them",
                                  "This one was drawn by the window itself"};
  std::size_t at = 0;
  for (const char* part : in_order) {
    const std::size_t found = legend.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    at = found;
  }
  shot.title = "Song list";
  shot.marked = shot.hidden = 0;
  shot.source = SCREEN;
  EXPECT_EQ(shot.legend("Player").find("outlined"), std::string::npos);
  EXPECT_EQ(shot.legend("Player").rfind("A picture of Song list.", 0), 0u);
  EXPECT_EQ(shot.legend("Player").find("drawn by the window itself"), std::string::npos);
}

class Photographing : public vellora::testing::SimulatedDesktopTest {
 protected:
  WindowHandle window(int width, int height, sim::Window more = {}) {
    more.title = "Player";
    more.client = platform::ClientFrame{100, 100, width, height};
    more.pixels = pattern(width, height);
    return sim::add_window(more);
  }
};

TEST_F(Photographing, TheWayFollowsWhetherTheWindowIsInFront) {
  const WindowHandle target = window(1920, 1080);
  const WindowHandle cover =
      sim::add_window({.client = platform::ClientFrame{0, 0, 2100, 1200}, .pixels = pattern(2100, 1200, 7)});
  struct Case {
    const char* what;
    bool front;
    bool refuses;
    std::string source;
  } cases[] = {
      {"behind: its own drawing", false, false, std::string(PRINTWINDOW)},
      {"behind and refusing to draw: the screen, even with the cover on it", false, true, std::string(SCREEN)},
  };
  for (const auto& c : cases) {
    auto w = *sim::window_now(target);
    w.refuses_to_draw = c.refuses;
    sim::set_window(target, w);
    const Shot shot = grab(target);
    EXPECT_EQ(shot.source, c.source) << c.what;
    EXPECT_EQ(shot.width, 1920) << c.what;
    EXPECT_EQ(shot.scale, 2.0 / 3.0) << c.what;
    EXPECT_EQ(chunks(shot.png)[0].body.substr(0, 8), std::string("\0\0\x05\0\0\0\x02\xd0", 8)) << "1280 by 720";
  }
  auto w = *sim::window_now(target);
  w.refuses_to_draw = false;
  sim::set_window(target, w);
  sim::set_foreground(target);
  EXPECT_EQ(grab(target).source, SCREEN) << "in front: off the screen";
  auto flat = *sim::window_now(cover);
  flat.pixels = sim::solid(2100, 1200, 40, 40, 40);
  sim::set_window(cover, flat);
  sim::raise_window(cover);
  const Shot drawn = grab(target);
  EXPECT_EQ(drawn.source, PRINTWINDOW) << "the screen read one colour, so the window drew itself";
  EXPECT_NE(drawn.legend("x").find("drawn by the window itself"), std::string::npos);
}

TEST_F(Photographing, Failures) {
  const WindowHandle flat =
      sim::add_window({.client = platform::ClientFrame{0, 0, 50, 50}, .pixels = sim::solid(50, 50, 9, 9, 9)});
  const WindowHandle empty = sim::add_window({.client = platform::ClientFrame{0, 0, 0, 50}});
  const WindowHandle refusing = window(40, 40, {.refuses_to_draw = true});
  sim::set_window(refusing, [&] {
    auto w = *sim::window_now(refusing);
    w.cloak = 1u;  // nothing of it on the screen either
    return w;
  }());
  sim::set_foreground(flat);
  struct Case {
    const char* what;
    WindowHandle window;
    std::string error;
  } cases[] = {
      {"closed", 0xBAD0, "That window has closed."},
      {"no client area", empty, "The window has nothing in it to photograph."},
      {"blank both ways", flat, "The window photographed as a blank image both ways, so there is nothing to look at."},
  };
  for (const auto& c : cases) {
    try {
      grab(c.window);
      ADD_FAILURE() << c.what;
    } catch (const CaptureError& e) {
      EXPECT_EQ(e.what(), c.error) << c.what;
    }
  }
}

TEST_F(Photographing, SmallWindowsAreNotEnlargedAndMarksAreCounted) {
  const WindowHandle w = window(300, 200);
  const Shot shot = grab(w, VISION_LONG_EDGE, true, {{1, Box{0, 0, 10, 10}}, {2, Box{20, 20, 40, 40}}}, 1, true);
  EXPECT_EQ(shot.scale, 1.0);
  EXPECT_EQ(shot.grid, (Grid{25, 12, 8}));
  EXPECT_EQ(shot.marked, 2);
  EXPECT_EQ(shot.hidden, 1);
  EXPECT_TRUE(shot.renumbered);
  EXPECT_EQ(shot.title, "Player");
}

TEST_F(Photographing, ReadingsTellWhetherSomethingMoved) {
  const WindowHandle big = window(1920, 1080);
  const std::optional<Fingerprint> before = fingerprint(big);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->width, 320);
  EXPECT_EQ(moved(before, fingerprint(big)), false) << "identical readings";
  // Change sample pixels of the reading itself: a sixth scale needs 17 of them.
  for (int changed : {16, 17}) {
    Fingerprint after = *before;
    for (int i = 0; i < changed; ++i) after.bits[static_cast<std::size_t>(i) * 4 * 7] ^= 0x40;
    EXPECT_EQ(moved(before, after), changed >= 17) << changed;
  }
  Fingerprint smaller = *before;
  smaller.bits.resize(smaller.bits.size() - 4);
  EXPECT_EQ(moved(before, smaller), std::nullopt) << "sizes differ";
  EXPECT_EQ(moved(std::nullopt, before), std::nullopt);

  EXPECT_EQ(spot(big, -100, 10), std::nullopt) << "left of the client area";
  const std::optional<Fingerprint> corner = spot(big, 10, 10);
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->width, 50);
  EXPECT_EQ(corner->bits.size(), 50u * 50 * 4);
  for (int changed : {11, 12}) {
    Fingerprint after = *corner;
    for (int i = 0; i < changed; ++i) after.bits[static_cast<std::size_t>(i) * 4 * 3 + 1] ^= 0x40;
    EXPECT_EQ(moved(corner, after), changed >= 12) << changed;
  }
  // The picture itself moved: the window draws something else.
  auto w = *sim::window_now(big);
  w.pixels = pattern(1920, 1080, 220);
  sim::set_window(big, w);
  EXPECT_EQ(moved(before, fingerprint(big)), true);
  EXPECT_EQ(fingerprint(sim::add_window({.client = platform::ClientFrame{0, 0, 10, 10}})), std::nullopt)
      << "reads blank";
}

}  // namespace
}  // namespace vellora::selfdrive
