// Reading the real desktop under Windows (and Wine): windows listed in stacking order with
// their owners, processes and executables; pictures of a window painted in known colours;
// shortcuts found by name; the registry's choice of browser; compatibility decomposition;
// acting on a real push button; the announcement registration.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <regex>

#include "platform/app_index.h"
#include "platform/desktop_windows.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/shell_links.h"
#include "platform/uia_events.h"
#include "platform/window_capture.h"
#include "selfdrive/acting.h"
#include "selfdrive/apps.h"
#include "selfdrive/desktop_channel.h"
#include "selfdrive/pictures.h"
#include "selfdrive/win32/start_menu.h"
#include "selfdrive/window_tests.h"
#include "text/text_case.h"

namespace vellora::selfdrive {
namespace {

namespace fs = std::filesystem;
using platform::WindowHandle;

WindowHandle handle(HWND w) { return reinterpret_cast<WindowHandle>(w); }

void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Paints its client area: the left half pure red, the right half pure blue.
LRESULT CALLBACK painted(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT || message == WM_PRINTCLIENT) {
    PAINTSTRUCT ps;
    HDC dc = message == WM_PAINT ? BeginPaint(window, &ps) : reinterpret_cast<HDC>(w);
    RECT client;
    GetClientRect(window, &client);
    RECT left = client, right = client;
    left.right = right.left = client.right / 2;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &left, red);
    FillRect(dc, &right, blue);
    DeleteObject(red);
    DeleteObject(blue);
    if (message == WM_PAINT) EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

class RealDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = painted;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelloraDesktopTests";
    RegisterClassW(&wc);
    frame_ = CreateWindowExW(0, L"VelloraDesktopTests", L"desktop test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 400,
                             300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(frame_, nullptr);
    dialog_ = CreateWindowExW(0, L"VelloraDesktopTests", L"owned dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 600, 40,
                              200, 100, frame_, nullptr, GetModuleHandleW(nullptr), nullptr);
    button_ = CreateWindowExW(0, L"BUTTON", L"Play", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 100, 30, dialog_,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(frame_);
    UpdateWindow(frame_);
    pump();
  }
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
    if (frame_) DestroyWindow(frame_);
    pump();
  }
  HWND frame_ = nullptr;
  HWND dialog_ = nullptr;
  HWND button_ = nullptr;
};

TEST_F(RealDesktop, WindowsOwnersAndProcesses) {
  const std::vector<WindowHandle> all = platform::top_level_windows();
  EXPECT_NE(std::find(all.begin(), all.end(), handle(frame_)), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), handle(dialog_)), all.end());
  EXPECT_EQ(platform::window_owner(handle(dialog_)), handle(frame_));
  EXPECT_TRUE(owned_by(handle(dialog_), handle(frame_)));
  EXPECT_EQ(platform::child_of_class(handle(dialog_), "Button"), handle(button_));
  const WindowHandle first = platform::top_level_of_class("VelloraDesktopTests");
  EXPECT_TRUE(first == handle(frame_) || first == handle(dialog_));
  const unsigned long pid = platform::window_process_id(handle(frame_));
  EXPECT_EQ(pid, GetCurrentProcessId());
  const std::string path = platform::process_path(pid);
  EXPECT_NE(ascii_lower(path).find("selfdrive_desktop_test"), std::string::npos) << path;
  EXPECT_EQ(platform::process_path(0xFFFFFFF0u), "");
  EXPECT_TRUE(platform::is_window(handle(frame_)));
  // The program's own windows are never targets.
  DesktopChannel channel;
  for (const Target& t : channel.list_targets()) EXPECT_NE(t.key, std::to_string(handle(frame_))) << t.listing();
}

TEST_F(RealDesktop, PicturesOfAWindowPaintedInKnownColours) {
  const auto frame = platform::client_frame(handle(frame_));
  ASSERT_TRUE(frame);
  for (platform::CaptureWay way : {platform::CaptureWay::printwindow, platform::CaptureWay::screen}) {
    platform::Pixels p;
    const auto colour = [&](int x, int y) {
      const char* at = p.bgra.data() + (static_cast<std::size_t>(y) * p.width + x) * 4;
      return std::array<int, 3>{static_cast<unsigned char>(at[2]), static_cast<unsigned char>(at[1]),
                                static_cast<unsigned char>(at[0])};
    };
    // The screen shows the window's painting once the display has caught up with it: take
    // pictures until it does, for at most five seconds, then judge the last one.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      p = platform::capture_client(handle(frame_), way, {0, 0, frame->width, frame->height}, frame->width / 2,
                                   frame->height / 2);
      ASSERT_EQ(p.width, frame->width / 2);
      if (colour(5, p.height / 2) == std::array<int, 3>{255, 0, 0} || std::chrono::steady_clock::now() > until) break;
      pump();
      Sleep(20);
    }
    const bool screen = way == platform::CaptureWay::screen;
    EXPECT_EQ(colour(5, p.height / 2), (std::array<int, 3>{255, 0, 0})) << (screen ? "screen" : "printwindow");
    EXPECT_EQ(colour(p.width - 5, p.height / 2), (std::array<int, 3>{0, 0, 255}))
        << (screen ? "screen" : "printwindow");
  }
  const Shot shot = grab(handle(frame_));
  EXPECT_EQ(shot.png.substr(1, 3), "PNG");
  EXPECT_EQ(shot.width, frame->width);
  EXPECT_EQ(shot.title, "desktop test");
  const auto before = fingerprint(handle(frame_));
  ASSERT_TRUE(before);
  EXPECT_EQ(moved(before, fingerprint(handle(frame_))), false);
}

TEST_F(RealDesktop, AClassicPushButtonIsClickedByMessage) {
  int clicks = 0;
  SetWindowLongPtrW(dialog_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&clicks));
  SetWindowLongPtrW(dialog_, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                      if (m == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
                        ++*reinterpret_cast<int*>(GetWindowLongPtrW(w, GWLP_USERDATA));
                        return 0;
                      }
                      return painted(w, m, wp, lp);
                    }));
  EXPECT_TRUE(platform::send_button_click(handle(button_)));
  pump();
  EXPECT_EQ(clicks, 1);
}

TEST(RealShell, ShortcutsAreFoundByName) {
  const vellora::testing::StartMenuStandIn menu("vellora-start");
  std::string error;
  platform::ShellScope shell;
  const std::string link = platform::path_string(menu.programs() / "Music Player.lnk");
  const platform::ShellError written =
      platform::write_shortcut(link, platform::path_string(menu.root()), "A test link");
  ASSERT_FALSE(written) << *written;
  EXPECT_EQ(platform::shortcut_target(link, error), platform::path_string(menu.root())) << error;
  const std::vector<AppMatch> found = find("music player");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].label, "Music Player");
  EXPECT_EQ(found[0].path, link);
}

TEST(RealShell, TheRegistrysChoiceOfBrowser) {
  const wchar_t* choice = L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice";
  const wchar_t* command = L"Software\\Classes\\VelloraTestURL\\shell\\open\\command";
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring notepad = std::wstring(system) + L"\\notepad.exe";
  const std::wstring open = L"\"" + notepad + L"\" %1";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, choice, L"ProgId", REG_SZ, L"VelloraTestURL", sizeof(L"VelloraTestURL")),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, command, nullptr, REG_SZ, open.c_str(),
                            static_cast<DWORD>((open.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const std::optional<std::string> read = platform::url_open_command();
  const std::optional<std::string> browser = default_browser();
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\VelloraTestURL");
  RegDeleteKeyValueW(HKEY_CURRENT_USER, choice, L"ProgId");
  ASSERT_TRUE(read);
  EXPECT_EQ(command_program(*read), platform::path_string(fs::path(notepad)));
  ASSERT_TRUE(browser);
  const std::string program = platform::path_string(fs::path(notepad));
  EXPECT_EQ(*browser, platform::file_description(program).value_or("notepad")) << "its own name";
}

TEST(RealText, CompatibilityDecomposition) {
  EXPECT_EQ(platform::compatibility_decomposed("\xef\xac\x81"), "fi");
  EXPECT_EQ(platform::compatibility_decomposed("\xc3\xa9"), "e\xcc\x81");
  EXPECT_EQ(fold("Café™ Ølbryggeri"), "cafetm olbryggeri");
  EXPECT_EQ(platform::compatibility_decomposed(""), "");
}

TEST(RealAnnouncements, RegistersOrSaysWhyNot) {
  std::string failure;
  try {
    auto registration = platform::register_announcements({}, failure);
    for (const std::string& what : registration->registered()) {
      EXPECT_TRUE(what == "live regions" || what == "notifications") << what;
    }
  } catch (const platform::UiaError& e) {
    EXPECT_TRUE(std::regex_match(std::string(e.what()), std::regex("UI Automation 5 would not start: 0x[0-9a-f]{8}")))
        << e.what();
  }
}

}  // namespace
}  // namespace vellora::selfdrive
