// A picture to draw into and read back in the Windows tests: a 32-bit top-down bitmap in a
// memory device context.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/paint_rules.h"

namespace vellora::test {

using ui::Rgb;
using ui::paint::Box;

inline constexpr Rgb MAGENTA = {255, 0, 255};

// A 32-bit top-down picture in a memory device context, filled with one colour first.
class Picture {
 public:
  Picture(int width, int height, Rgb fill = MAGENTA) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<std::uint32_t*>(bits);
    old_ = SelectObject(dc_, bitmap_);
    HBRUSH brush = CreateSolidBrush(ui::paint::colorref(fill));
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
    GdiFlush();
  }
  ~Picture() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }

  Rgb at(int x, int y) const {
    GdiFlush();
    std::uint32_t p = bits_[static_cast<std::size_t>(y) * width_ + x];
    return {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
  }
  // How many pixels of `area` (clipped to the picture) are exactly `colour`.
  int count(Rgb colour, Box area) const {
    int n = 0;
    for (int y = std::max(0, area.top); y < std::min(height_, area.bottom); ++y) {
      for (int x = std::max(0, area.left); x < std::min(width_, area.right); ++x) n += at(x, y) == colour;
    }
    return n;
  }
  int count(Rgb colour) const { return count(colour, {0, 0, width_, height_}); }
  // Every pixel, row by row, as the device context holds it.
  std::vector<std::uint32_t> pixels() const {
    GdiFlush();
    return {bits_, bits_ + static_cast<std::size_t>(width_) * height_};
  }
  bool same_as(const Picture& other, Box area) const {
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        if (!(at(x, y) == other.at(x, y))) return false;
      }
    }
    return true;
  }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  std::uint32_t* bits_ = nullptr;
};

}  // namespace vellora::test
