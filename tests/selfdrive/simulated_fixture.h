// A fresh working folder and an empty simulated desktop for each test.
#pragma once

#include "platform/posix/simulated_desktop.h"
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

}  // namespace vellora::testing
