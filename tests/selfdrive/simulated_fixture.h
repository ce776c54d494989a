// A fresh working folder and an empty simulated desktop for each test, and the rows of
// controls the tests lay out in a window's client area.
#pragma once

#include <string>

#include "platform/posix/simulated_desktop.h"
#include "selfdrive/uia_words.h"
#include "store/store_fixture.h"

namespace vellora::testing {

class SimulatedDesktopTest : public WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    platform::simulated::clear_desktop();
  }
  void TearDown() override {
    platform::simulated::clear_desktop();
    WorkingFolderTest::TearDown();
  }
};

// The client area the tests' windows have: at 100, 200 on the screen, 400 by 300.
inline constexpr platform::ClientFrame TEST_FRAME{100, 200, 400, 300};

// A control's screen rectangle inside the client area at row `n`, rows `step` apart.
inline platform::ScreenRect row(int n, int step = 20, int height = 18) {
  return {110, 210 + n * step, 300, 210 + height + n * step};
}

// An invokable button at row `n`.
inline platform::simulated::Element button(const std::string& name, int n, int step = 20, int height = 18) {
  return {.control_type = selfdrive::CONTROL_BUTTON, .name = name, .rect = row(n, step, height), .invokable = true};
}

}  // namespace vellora::testing
