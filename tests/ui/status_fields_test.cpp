// The status bar of a real window at its default size: the state field can be read.
#include <gtest/gtest.h>

#include <wx/statusbr.h>

#include "ui/gui_util.h"
#include "ui/main_frame_fixture.h"
#include "ui/main_window/main_frame.h"

namespace vellora::test {

TEST_F(MainFrameTest, TheStateFieldHasRoomAtTheWindowsDefaultSize) {
  open({handshake()});
  ASSERT_TRUE(pump_until([&] { return ready(); }, 30)) << frame->state_field();
  wxStatusBar* bar = frame->GetStatusBar();
  for (const wxSize size : {wxSize(900, 700), wxSize(700, 500), wxSize(1600, 900)}) {
    frame->SetSize(frame->FromDIP(size));
    pump_until([&] { return false; }, 0.3);  // the resize and its layout land
    wxRect state, model;
    ASSERT_TRUE(bar->GetFieldRect(0, state));
    ASSERT_TRUE(bar->GetFieldRect(4, model));
    EXPECT_GE(state.GetWidth(), frame->FromDIP(100)) << "at " << size.x << " x " << size.y;
    // The fields keep their order and stay inside the bar.
    EXPECT_LT(state.GetRight(), model.GetLeft()) << size.x;
    EXPECT_LE(model.GetRight(), bar->GetClientSize().GetWidth()) << size.x;
    EXPECT_GT(model.GetWidth(), 0) << size.x;
  }
}

}  // namespace vellora::test
