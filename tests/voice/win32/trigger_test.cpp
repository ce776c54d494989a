// The voice key's watcher on the system's own keyboard and hot keys: the message-only
// window and its raw keyboard input, the combination held as a global hot key, refused
// while another registration has it, released by stop for the next trigger.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/input.h"
#include "store/store_fixture.h"
#include "store/store_support.h"
#include "voice/key_probe.h"
#include "voice/trigger.h"

using namespace vellora;
using namespace vellora::voice;

namespace {

class TriggerTest : public vellora::testing::WorkingFolderTest {
 protected:
  std::atomic<int> fired{0};
};

platform::input::Record stroke(int vk, bool up) {
  return {.type = platform::input::KEYBOARD,
          .vk = static_cast<std::uint16_t>(vk),
          .flags = up ? platform::input::KEY_UP : 0u};
}

}  // namespace

TEST_F(TriggerTest, TheDoubleTapWatchStartsAndStopsAgainAndAgain) {
  for (const char* kind : {DOUBLE_CONTROL, DOUBLE_SHIFT, DOUBLE_CONTROL}) {
    SCOPED_TRACE(kind);
    Trigger trigger([this] { ++fired; }, make(kind, {}, ""));
    EXPECT_NO_THROW(trigger.start());
    trigger.stop();
    trigger.stop();
  }
}

TEST_F(TriggerTest, TheCombinationIsHeldUntilStopAndRefusedMeanwhile) {
  const VoiceKey key = make(COMBINATION, {"ctrl", "alt"}, "F9");
  Trigger first([this] { ++fired; }, key);
  first.start();
  Trigger second([this] { ++fired; }, key);
  try {
    second.start();
    ADD_FAILURE() << "a second registration of the same combination was granted";
  } catch (const TriggerError& e) {
    EXPECT_STREQ(e.what(),
                 "Control+Alt+F9 is already used by another program, so voice cannot start. Choose a different voice "
                 "key on the Voice tab of App settings.");
  }
  second.stop();
  EXPECT_EQ(probe(key),
            "Control+Alt+F9 is already used by another program. Choose a different voice key on the "
            "Voice tab of App settings.");

  // Pressed, the chord reaches the watcher's thread.
  platform::input::send({stroke(platform::input::VKEY_CONTROL, false), stroke(platform::input::VKEY_MENU, false),
                         stroke(platform::input::VKEY_F1 + 8, false), stroke(platform::input::VKEY_F1 + 8, true),
                         stroke(platform::input::VKEY_MENU, true), stroke(platform::input::VKEY_CONTROL, true)});
  EXPECT_TRUE(vellora::testing::wait_until([&] { return fired == 1; }, std::chrono::seconds(10)))
      << "the pressed combination never reached the watcher";

  first.stop();
  EXPECT_EQ(probe(key), "") << "stop released the combination";
  Trigger third([this] { ++fired; }, key);
  EXPECT_NO_THROW(third.start());
}
