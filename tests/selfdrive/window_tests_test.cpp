#include "selfdrive/window_tests.h"

#include <gtest/gtest.h>

#include "platform/posix/simulated_desktop.h"

namespace vellora::selfdrive {
namespace {

namespace sim = platform::simulated;
using platform::NO_WINDOW;

class SimulatedDesktop : public ::testing::Test {
 protected:
  void SetUp() override { sim::clear_desktop(); }
  void TearDown() override { sim::clear_desktop(); }
};

TEST_F(SimulatedDesktop, OnScreenMeansVisibleAndNotCloaked) {
  struct Case {
    const char* what;
    sim::Window window;
    bool on_screen;
  } cases[] = {
      {"an ordinary window", {}, true},
      {"a hidden window", {.visible = false}, false},
      {"a suspended Store app's frame, visible but cloaked by the shell", {.cloak = 2u}, false},
      {"a window on another virtual desktop", {.cloak = 2u}, false},
      {"a window cloaked by its own app", {.cloak = 1u}, false},
      {"a window whose cloak cannot be read", {.cloak = std::nullopt}, true},
      {"a hidden window whose cloak cannot be read", {.visible = false, .cloak = std::nullopt}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(on_screen(sim::add_window(c.window)), c.on_screen) << c.what;
  EXPECT_FALSE(on_screen(NO_WINDOW));
  EXPECT_FALSE(on_screen(0xDEAD0)) << "a window that is gone";
}

TEST_F(SimulatedDesktop, OwnershipFollowsTheChainOfOwners) {
  const auto target = sim::add_window({});
  const auto child = sim::add_window({.parent = target});
  const auto grandchild = sim::add_window({.parent = child});
  const auto settings = sim::add_window({.owner = target});
  const auto picker = sim::add_window({.owner = settings});
  const auto message_box = sim::add_window({.owner = child});
  const auto deep_box = sim::add_window({.owner = grandchild});
  const auto stranger = sim::add_window({});
  const auto strangers_dialog = sim::add_window({.owner = stranger});
  struct Case {
    const char* what;
    platform::WindowHandle window;
    bool owned;
  } cases[] = {
      {"a dialog the target owns", settings, true},
      {"a dialog owned by the target's dialog", picker, true},
      {"a message box owned by a child window of the target", message_box, true},
      {"a message box owned by a child of a child", deep_box, true},
      {"the target itself", target, false},
      {"a child window, which is not owned", child, false},
      {"a window with no owner", stranger, false},
      {"another program's dialog", strangers_dialog, false},
      {"no window", NO_WINDOW, false},
  };
  for (const auto& c : cases) EXPECT_EQ(owned_by(c.window, target), c.owned) << c.what;
  EXPECT_FALSE(owned_by(settings, NO_WINDOW));
}

TEST_F(SimulatedDesktop, AnOwnerLoopEndsTheWalk) {
  const auto target = sim::add_window({});
  const auto a = sim::add_window({});
  const auto b = sim::add_window({.owner = a});
  sim::set_window(a, {.owner = b});
  EXPECT_FALSE(owned_by(a, target));
  EXPECT_TRUE(owned_by(a, b));
}

TEST_F(SimulatedDesktop, InFrontWhenTheTargetOrItsDialogHasTheForeground) {
  const auto target = sim::add_window({});
  const auto child = sim::add_window({.parent = target});
  const auto message_box = sim::add_window({.owner = child});
  const auto dialog = sim::add_window({.owner = target});
  const auto other = sim::add_window({});
  struct Case {
    const char* what;
    platform::WindowHandle front;
    bool in_front;
  } cases[] = {
      {"the target", target, true},
      {"its dialog", dialog, true},
      {"a message box owned by its child window", message_box, true},
      {"another window", other, false},
      {"no window at all", NO_WINDOW, false},
  };
  for (const auto& c : cases) {
    sim::set_foreground(c.front);
    EXPECT_EQ(in_front(target), c.in_front) << c.what;
  }
  sim::set_foreground(NO_WINDOW);
  EXPECT_FALSE(in_front(NO_WINDOW)) << "no target is in front when nothing is";
}

}  // namespace
}  // namespace vellora::selfdrive
