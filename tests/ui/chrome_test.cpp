#include <gtest/gtest.h>

#include <wx/utils.h>

#include "ui/main_window/window_chrome.h"

using namespace vellora::ui;
using nlohmann::json;

TEST(WindowChrome, StoredSizeTable) {
  struct Case {
    json stored;
    SizeDip want;
    const char* why;
  } cases[] = {
      {json::array({500, 400}), {700, 500}, "raised to the least size"},
      {json::array({1200.7, "800"}), {1200, 800}, "fraction dropped, whole-number string taken"},
      {json::array({800}), {900, 700}, "one element"},
      {json("800x600"), {900, 700}, "a string"},
      {json::object({{"w", 800}, {"h", 600}}), {900, 700}, "an object"},
      {json(nullptr), {900, 700}, "missing"},
      {json::array({800, "wide"}), {900, 700}, "an element that is no number"},
      {json::array({800, 600, 1}), {900, 700}, "three elements"},
      {json::array({"1e3", 600}), {900, 700}, "a string that is no whole number"},
      {json::array({2400, 1600}), {2400, 1600}, "no upper bound here"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_size_dip(c.stored), c.want) << c.why << ": " << c.stored.dump();
}

TEST(WindowChrome, ThemeResolution) {
  EXPECT_EQ(resolve_theme("light", true), "light");
  EXPECT_EQ(resolve_theme("dark", false), "dark");
  for (const json& other : {json("Dark"), json(""), json(3), json(nullptr), json("system")}) {
    EXPECT_EQ(resolve_theme(other, true), "dark") << other.dump();
    EXPECT_EQ(resolve_theme(other, false), "light") << other.dump();
  }
}

TEST(WindowChrome, TitlePrefixFollowsTheLabel) {
  wxUnsetEnv("CLAUDE_TERM_LABEL");
  EXPECT_EQ(title_prefix(), "Vellora");
  wxSetEnv("CLAUDE_TERM_LABEL", "   ");
  EXPECT_EQ(title_prefix(), "Vellora");
  wxSetEnv("CLAUDE_TERM_LABEL", "  dev ");
  EXPECT_EQ(title_prefix(), "Vellora (dev)");
  wxUnsetEnv("CLAUDE_TERM_LABEL");
}

TEST(WindowChrome, PanelBackground) {
  EXPECT_EQ(panel_bg("dark"), (Rgb{21, 24, 29}));
  EXPECT_EQ(panel_bg("light"), (Rgb{255, 255, 255}));
}
