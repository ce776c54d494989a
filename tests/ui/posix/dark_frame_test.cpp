// The frame's bars in the Linux build: GTK has no painting to hook, so the menu bar and the
// status bar take the theme's colours, and back the toolkit's own in the light theme.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "ui/dark_mode.h"
#include "ui/gui_util.h"
#include "ui/native_chrome.h"

using namespace vellora::ui;

TEST(DarkFrame, BarsFollowTheThemeBothWays) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Bars", wxDefaultPosition, wxSize(500, 300));
  auto* bar = new wxMenuBar();
  bar->Append(new wxMenu(), "&File");
  frame->SetMenuBar(bar);
  wxStatusBar* status = frame->CreateStatusBar(2);
  frame->Show();
  vellora::test::pump();
  const wxColour light_bar = bar->GetBackgroundColour();
  const wxColour light_status = status->GetBackgroundColour();

  set_theme("dark");
  theme_frame(frame);
  for (wxWindow* w : {static_cast<wxWindow*>(bar), static_cast<wxWindow*>(status)}) {
    EXPECT_EQ(w->GetBackgroundColour(), colour(palette::BG));
    EXPECT_EQ(w->GetForegroundColour(), colour(palette::TEXT));
  }
  EXPECT_FALSE(native::attached(frame->GetHandle(), paint::Kind::menu_bar)) << "nothing to subclass here";

  set_theme("light");
  theme_frame(frame);
  EXPECT_EQ(bar->GetBackgroundColour(), light_bar);
  EXPECT_EQ(status->GetBackgroundColour(), light_status);
  frame->Destroy();
  vellora::test::pump();
}
