// "Follow Windows" under Wine with the apps' mode that Windows' own colour switch writes
// (AppsUseLightTheme in the current user's Personalize key): dark for 0, light for 1 and
// when the value is missing. The value in place before the test is put back.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "platform/registry.h"
#include "ui/main_window/window_chrome.h"

using namespace vellora;

namespace {

constexpr const wchar_t* PERSONALIZE = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void set_apps_mode(std::optional<DWORD> light) {
  if (light) {
    RegSetKeyValueW(HKEY_CURRENT_USER, PERSONALIZE, L"AppsUseLightTheme", REG_DWORD, &*light, sizeof *light);
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, PERSONALIZE, L"AppsUseLightTheme");
  }
}

}  // namespace

TEST(FollowWindows, TheSystemChoiceFollowsTheAppsModeOfWindowsOwnSwitch) {
  const auto before = platform::read_user_number(platform::PERSONALIZE_KEY, "AppsUseLightTheme");
  struct Case {
    std::optional<DWORD> light;
    const char* theme;
  } cases[] = {{0, "dark"}, {1, "light"}, {std::nullopt, "light"}};
  for (const Case& c : cases) {
    set_apps_mode(c.light);
    EXPECT_EQ(ui::resolve_theme("system"), c.theme) << (c.light ? std::to_string(*c.light) : "no value");
    EXPECT_EQ(ui::resolve_theme("light"), "light") << "a chosen theme stays";
  }
  set_apps_mode(before ? std::optional<DWORD>(*before) : std::nullopt);
}
