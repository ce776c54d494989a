// The main window's icon in the Windows build, under Wine: the test program carries the
// program's icon group under its name, and the real window, built here on fake_claude, hands
// the title bar, the taskbar and Alt+Tab that icon in both sizes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/engine_harness.h"
#include "ui/gui_util.h"
#include "ui/real_frame_test.h"
#include "ui/win32/picture.h"

using namespace vellora;
using namespace vellora::test;

namespace {

// The icon drawn at `side` pixels over a fixed ground, as 32-bit pixels.
std::vector<std::uint32_t> pixels_of(HICON icon, int side) {
  Picture picture(side, side, {200, 30, 120});
  DrawIconEx(picture.dc(), 0, 0, icon, side, side, 0, nullptr, DI_NORMAL);
  return picture.pixels();
}

// The width of an icon's own image.
int width_of(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAP picture{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof picture, &picture);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return picture.bmWidth;
}

class FrameIcon : public RealFrameTest {
 protected:
  TempFolder folder;
};

TEST_F(FrameIcon, TheWindowShowsTheProgramsOwnIconInBothSizes) {
  HMODULE program = GetModuleHandleW(nullptr);
  ASSERT_NE(FindResourceW(program, L"APPICON", RT_GROUP_ICON), nullptr) << "the test carries no program icon";

  write_scenario(folder.path(), {});
  ui::MainFrameOptions options;
  options.cwd = folder.str();
  options.cli_path = fake_claude_path();
  frame = new ui::MainFrame(options);
  frame->Show();
  pump();

  auto window = static_cast<HWND>(frame->GetHWND());
  struct Size {
    WPARAM which;
    int metric;
  } sizes[] = {{ICON_BIG, SM_CXICON}, {ICON_SMALL, SM_CXSMICON}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.which == ICON_BIG ? "big" : "small");
    auto shown = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, size.which, 0));
    ASSERT_NE(shown, nullptr) << "the window has no icon of this size";
    const int side = GetSystemMetrics(size.metric);
    EXPECT_EQ(width_of(shown), side) << "the icon is not the size the system shows";
    // The image of that size from the program's own group, not a stretched one or another icon.
    auto own = static_cast<HICON>(LoadImageW(program, L"APPICON", IMAGE_ICON, side, side, 0));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(pixels_of(shown, side), pixels_of(own, side)) << "the window's icon is not the program's";
    DestroyIcon(own);
  }
}

}  // namespace
