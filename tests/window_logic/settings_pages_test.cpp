// Where App settings shows each setting: every shown key once, with the labels the dialog
// uses, and a key it does not show refused.
#include <gtest/gtest.h>

#include <set>

#include "drive/drive_choices.h"
#include "store/stream_log.h"
#include "voice/keys.h"
#include "window_logic/dialogs/app_settings_apply.h"
#include "window_logic/dialogs/settings_pages.h"

using namespace vellora;

TEST(SettingsPages, EveryShownKeyOnceInPageOrderWithItsLabel) {
  std::set<std::string> keys;
  std::vector<std::string> pages;
  for (const auto& shown : settings_pages::table()) {
    EXPECT_TRUE(keys.insert(shown.key).second) << shown.key;
    if (pages.empty() || pages.back() != shown.page) pages.push_back(shown.page);
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"General", "Audio cues", "Self Drive", "Phone", "Voice",
                                             "Advanced screen reader"}));
  EXPECT_EQ(settings_pages::label(SPEAK_RESPONSES), "S&peak each reply aloud through your screen reader");
  EXPECT_EQ(settings_pages::label(selfdrive::SPEED), "Self Drive's s&peed:");
  EXPECT_EQ(settings_pages::label(voice::KEY_SETTING), "Key to pr&ess with them:");
  EXPECT_EQ(settings_pages::label(ENTRY_LINE),
            "When &JAWS or Narrator is running, read the line at the caret on moving into the conversation");
  EXPECT_EQ(settings_pages::label(FOCUS_LOG), "Log &focus changes to a file");
  EXPECT_THROW(settings_pages::label_of("window_size"), std::logic_error);
}
