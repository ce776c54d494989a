#include <gtest/gtest.h>
#include <wx/frame.h>

#include "gui_util.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "ui/main_window/window_chrome.h"

using namespace vellora;
using namespace vellora::ui;

class FrameState : public vellora::testing::WorkingFolderTest {};

namespace {
// Xvfb without a window manager never maximises a GTK window; Wine's windows do.
bool can_maximise() {
  static const bool answer = [] {
    auto* probe = new wxFrame(nullptr, wxID_ANY, "probe");
    probe->Show();
    probe->Maximize(true);
    bool done = vellora::test::pump_until([&] { return probe->IsMaximized(); }, 3.0);
    probe->Destroy();
    return done;
  }();
  return answer;
}
}  // namespace

TEST_F(FrameState, NoSettingsOpensMaximisedWithTheDefaultRestoreSize) {
  EXPECT_EQ(saved_frame_size_dip(), DEFAULT_FRAME_SIZE_DIP);
  if (!can_maximise()) GTEST_SKIP() << "this display cannot maximise windows";
  auto* frame = new wxFrame(nullptr, wxID_ANY, title_prefix());
  restore_frame_size(frame);
  frame->Show();
  EXPECT_TRUE(vellora::test::pump_until([&] { return frame->IsMaximized(); }));
  frame->Destroy();
}

TEST_F(FrameState, NormalWindowSavesBothAndMaximisedKeepsTheEarlierSize) {
  save_setting("window_maximised", false);
  save_setting("window_size", nlohmann::json::array({820, 610}));
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Vellora");
  restore_frame_size(frame);
  EXPECT_FALSE(frame->IsMaximized());
  EXPECT_EQ(frame->ToDIP(frame->GetSize()), wxSize(820, 610));

  frame->SetSize(frame->FromDIP(wxSize(760, 540)));
  save_window_state(frame);
  EXPECT_EQ(load_setting("window_maximised"), false);
  EXPECT_EQ(load_setting("window_size"), nlohmann::json::array({760, 540}));

  // A maximised window writes only the flag: its size would become the restore size.
  if (!can_maximise()) {
    frame->Destroy();
    GTEST_SKIP() << "this display cannot maximise windows";
  }
  frame->Show();
  frame->Maximize(true);
  vellora::test::pump_until([&] { return frame->IsMaximized(); });
  save_window_state(frame);
  EXPECT_EQ(load_setting("window_maximised"), true);
  EXPECT_EQ(load_setting("window_size"), nlohmann::json::array({760, 540}));
  frame->Destroy();
}

TEST_F(FrameState, SavedSizeLargerThanTheWorkAreaIsCapped) {
  save_setting("window_maximised", false);
  save_setting("window_size", nlohmann::json::array({100000, 100000}));
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Vellora");
  restore_frame_size(frame);
  wxRect work = wxGetClientDisplayRect();
  EXPECT_LE(frame->GetSize().x, work.width);
  EXPECT_LE(frame->GetSize().y, work.height);
  frame->Destroy();
}
