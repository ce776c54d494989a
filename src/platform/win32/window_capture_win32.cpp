// Windows: pictures through GDI: a memory canvas compatible with the screen, stretched in
// halftone from the screen's device context or from the window's own PrintWindow drawing,
// read back as a 32-bit top-down device-independent bitmap.
#include <windows.h>

#include "platform/window_capture.h"

namespace vellora::platform {
namespace {

constexpr UINT RENDER_FULL_CONTENT = 2;

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// A memory device context with a bitmap selected into it, released on every path.
class Canvas {
 public:
  Canvas(HDC like, int width, int height) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(like);
    bitmap_ = dc_ ? CreateCompatibleBitmap(like, width, height) : nullptr;
    if (bitmap_) old_ = SelectObject(dc_, bitmap_);
    if (dc_) {
      SetStretchBltMode(dc_, HALFTONE);
      SetBrushOrgEx(dc_, 0, 0, nullptr);
    }
  }
  ~Canvas() {
    if (old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  bool ok() const { return dc_ && bitmap_; }
  HDC dc() const { return dc_; }

  // The pixels, with the bitmap taken out of its context for the call and put back.
  Pixels pixels() {
    Pixels out{width_, height_, std::string(static_cast<std::size_t>(width_) * height_ * 4, '\0')};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SelectObject(dc_, old_);
    const int rows = GetDIBits(dc_, bitmap_, 0, static_cast<UINT>(height_), out.bgra.data(), &info, DIB_RGB_COLORS);
    SelectObject(dc_, bitmap_);
    if (rows < height_) throw PixelsRefused("Windows would not hand over the pixels.");
    return out;
  }

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// The screen's device context for one call.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

}  // namespace

Pixels capture_client(WindowHandle window, CaptureWay way, const ClientRegion& region, int out_width, int out_height) {
  const CaptureError refused("Windows refused to draw the window.");
  POINT origin{0, 0};
  RECT frame{};
  if (!ClientToScreen(hwnd(window), &origin) || !GetWindowRect(hwnd(window), &frame)) throw refused;
  ScreenDc screen;
  if (!screen.get()) throw refused;
  Canvas canvas(screen.get(), out_width, out_height);
  if (!canvas.ok()) throw refused;
  if (way == CaptureWay::screen) {
    if (!StretchBlt(canvas.dc(), 0, 0, out_width, out_height, screen.get(), origin.x + region.left,
                    origin.y + region.top, region.width, region.height, SRCCOPY | CAPTUREBLT)) {
      throw refused;
    }
    return canvas.pixels();
  }
  const int whole_width = frame.right - frame.left;
  const int whole_height = frame.bottom - frame.top;
  if (whole_width <= 0 || whole_height <= 0) throw refused;
  Canvas whole(screen.get(), whole_width, whole_height);
  if (!whole.ok() || !PrintWindow(hwnd(window), whole.dc(), RENDER_FULL_CONTENT)) throw refused;
  const int dx = origin.x - frame.left;
  const int dy = origin.y - frame.top;
  if (!StretchBlt(canvas.dc(), 0, 0, out_width, out_height, whole.dc(), dx + region.left, dy + region.top, region.width,
                  region.height, SRCCOPY)) {
    throw refused;
  }
  return canvas.pixels();
}

}  // namespace vellora::platform
