// What a test of a real main window starts from and ends with, in both builds: a working
// folder whose settings say the program is set up already and was checked for updates
// today, so the window opens straight on its conversation; at the end the window closed for
// good and every worker it started ended.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "platform/files.h"
#include "platform/workers.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "ui/gui_util.h"
#include "ui/main_window/main_frame.h"

namespace vellora::test {

class RealFrameTest : public vellora::testing::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    save_setting("onboarding_complete", true);
    save_setting("projects_root", platform::path_string(base_));
    save_setting("last_update_check", static_cast<long long>(std::time(nullptr)));
  }
  void TearDown() override {
    if (frame) frame->close_for_good();
    pump();
    platform::workers::wait_all(std::chrono::seconds(20));
    WorkingFolderTest::TearDown();
  }

  ui::MainFrame* frame = nullptr;
};

}  // namespace vellora::test
