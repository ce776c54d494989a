// The voice key's watcher over the simulated keyboard and hot keys: the keys a person
// presses, and those software injects, reach the watcher's thread as the system would hand
// them over; the clock stands still unless a case moves it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/hot_keys.h"
#include "platform/posix/simulated_hot_keys.h"
#include "platform/posix/simulated_raw_keys.h"
#include "store/paths.h"
#include "store/store_fixture.h"
#include "store/store_support.h"
#include "voice/trigger.h"

using namespace vellora;
using namespace vellora::voice;
namespace sim = vellora::platform::simulated;

namespace {

constexpr unsigned CONTROL = 17, LEFT_CONTROL = 162, RIGHT_CONTROL = 163, SHIFT = 16, KEY_C = 67;

// One key event, after the clock has moved `after_ms`.
struct Key {
  unsigned vk;
  bool down;
  bool injected = false;
  int after_ms = 0;
};

std::vector<Key> tap(unsigned vk, bool injected = false) { return {{vk, true, injected}, {vk, false, injected}}; }
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class TriggerTest : public vellora::testing::WorkingFolderTest {
 protected:
  void TearDown() override {
    sim::refuse_raw_keys(0);
    WorkingFolderTest::TearDown();
  }
  // Hands the keys over one by one, the clock moved before each, and waits until the
  // watcher has handled them all.
  void press(const std::vector<Key>& keys) {
    for (const Key& key : keys) {
      if (key.after_ms) {
        ASSERT_TRUE(sim::raw_keys_handled());
        clock.advance(std::chrono::milliseconds(key.after_ms));
      }
      sim::raw_key(key.vk, key.down, key.injected);
    }
    ASSERT_TRUE(sim::raw_keys_handled());
  }
  std::string voice_log() {
    std::error_code ec;
    return platform::read_file(platform::path_string(platform::to_path(logs_dir()) / "voice.log"), ec).value_or("");
  }

  platform::ManualClock clock;
  std::atomic<int> fired{0};
};

}  // namespace

TEST_F(TriggerTest, ADoubleTapTriggersWhateverElseTheKeyboardDoes) {
  struct Case {
    const char* what;
    const char* kind;
    std::vector<Key> keys;
    int triggers;
  };
  const std::vector<Case> cases = {
      {"two taps of Control", DOUBLE_CONTROL, tap(CONTROL) + tap(CONTROL), 1},
      {"left Control, then right Control", DOUBLE_CONTROL, tap(LEFT_CONTROL) + tap(RIGHT_CONTROL), 1},
      {"three taps: the third begins a new pair", DOUBLE_CONTROL, tap(CONTROL) + tap(CONTROL) + tap(CONTROL), 1},
      {"Control+C is no tap, and forgets the tap before it", DOUBLE_CONTROL,
       tap(CONTROL) + std::vector<Key>{{CONTROL, true}, {KEY_C, true}, {KEY_C, false}, {CONTROL, false}} + tap(CONTROL),
       0},
      {"injected taps never count", DOUBLE_CONTROL, tap(CONTROL, true) + tap(CONTROL, true), 0},
      {"an injected tap does not complete a real one", DOUBLE_CONTROL, tap(CONTROL) + tap(CONTROL, true), 0},
      {"auto-repeat while held is one press", DOUBLE_CONTROL,
       std::vector<Key>{{CONTROL, true}, {CONTROL, true}, {CONTROL, true}, {CONTROL, false}} + tap(CONTROL), 1},
      {"held 0.36 seconds", DOUBLE_CONTROL,
       tap(CONTROL) + std::vector<Key>{{CONTROL, true}, {CONTROL, false, false, 360}}, 0},
      {"0.41 seconds between the taps", DOUBLE_CONTROL,
       tap(CONTROL) + std::vector<Key>{{CONTROL, true, false, 410}, {CONTROL, false}}, 0},
      {"the late tap begins a new pair", DOUBLE_CONTROL,
       tap(CONTROL) + std::vector<Key>{{CONTROL, true, false, 410}, {CONTROL, false}} + tap(CONTROL), 1},
      {"double Shift watches Shift", DOUBLE_SHIFT, tap(SHIFT) + tap(SHIFT), 1},
      {"double Shift ignores Control", DOUBLE_SHIFT, tap(CONTROL) + tap(CONTROL), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fired = 0;
    Trigger trigger([this] { ++fired; }, make(c.kind, {}, ""), clock);
    trigger.start();
    EXPECT_EQ(sim::raw_key_watches(), 1);
    press(c.keys);
    EXPECT_EQ(fired.load(), c.triggers);
    trigger.stop();
    trigger.stop();
    EXPECT_EQ(sim::raw_key_watches(), 0) << "the watch ends with stop";
  }
}

TEST_F(TriggerTest, AKeyboardThatCannotBeWatchedIsTheUsersSentence) {
  sim::refuse_raw_keys(5);
  Trigger trigger([this] { ++fired; }, DEFAULT, clock);
  try {
    trigger.start();
    FAIL() << "started";
  } catch (const TriggerError& e) {
    EXPECT_STREQ(e.what(), "Could not watch the keyboard for the voice key (Windows error 5).");
  }
  trigger.stop();
  trigger.stop();
  EXPECT_EQ(sim::raw_key_watches(), 0);
}

TEST_F(TriggerTest, AHandlerThatThrowsIsLoggedAndTheWatchGoesOn) {
  Trigger trigger(
      [this] {
        if (++fired == 1) throw std::runtime_error("no microphone");
      },
      DEFAULT, clock);
  trigger.start();
  press(tap(CONTROL) + tap(CONTROL));
  press(tap(CONTROL) + tap(CONTROL));
  EXPECT_EQ(fired.load(), 2);
  EXPECT_NE(voice_log().find("voice key handler failed: no microphone"), std::string::npos) << voice_log();
}

TEST_F(TriggerTest, ACombinationIsAHotKeyHeldUntilStopAndRefusedWhenAnotherProgramHasIt) {
  const VoiceKey key = make(COMBINATION, {"shift", "ctrl"}, "Space");
  const auto [flags, code] = key.hotkey();
  {
    Trigger trigger([this] { ++fired; }, key, clock);
    trigger.start();
    EXPECT_EQ(sim::hot_keys_held(), 1);
    ASSERT_TRUE(sim::press_hot_key(flags, code));
    ASSERT_TRUE(vellora::testing::wait_until([&] { return fired == 1; }));
    EXPECT_FALSE(sim::press_hot_key(platform::HOT_KEY_CONTROL, code)) << "only the whole chord";
    trigger.stop();
    EXPECT_EQ(sim::hot_keys_held(), 0) << "released by stop, for the next trigger";
    trigger.stop();
  }
  // The next trigger has the same key at once.
  {
    Trigger again([this] { ++fired; }, key, clock);
    again.start();
    EXPECT_EQ(sim::hot_keys_held(), 1);
  }
  EXPECT_EQ(sim::hot_keys_held(), 0);

  sim::hold_hot_key_elsewhere(flags, code);
  Trigger refused([this] { ++fired; }, key, clock);
  try {
    refused.start();
    ADD_FAILURE() << "started";
  } catch (const TriggerError& e) {
    EXPECT_STREQ(e.what(),
                 "Control+Shift+Space is already used by another program, so voice cannot start. Choose a different "
                 "voice key on the Voice tab of App settings.");
  }
  refused.stop();
  sim::hold_hot_key_elsewhere(flags, code, false);
  EXPECT_EQ(sim::hot_keys_held(), 0);
}
