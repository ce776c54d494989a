// The listener's lines for both kinds of voice key, and the download offer's two presses
// on a clock the test moves.
#include <gtest/gtest.h>

#include "window_logic/background/voice_offer.h"

using namespace vellora;
using namespace std::chrono_literals;

TEST(VoiceOffer, TheLinesNameTheKeyTheUserPresses) {
  const voice::VoiceKey combination = voice::make(voice::COMBINATION, {"ctrl", "alt"}, "V");
  EXPECT_EQ(download_offer(voice::DEFAULT, 140),
            "Speaking to Vellora needs a 140 megabyte download the first time. double tap Control again to start it.");
  EXPECT_EQ(voice_ready(voice::DEFAULT), "Voice is ready. double tap Control and say what you want.");
  EXPECT_EQ(assistant_ready(voice::DEFAULT),
            "The Voice Assistant is ready. In any app, double tap Control to talk to Claude, and double tap it again "
            "when you have finished.");
  EXPECT_EQ(voice_ready(combination), "Voice is ready. " + combination.press() + " and say what you want.");
  EXPECT_EQ(assistant_ready(combination), "The Voice Assistant is ready. In any app, " + combination.press() +
                                              " to talk to Claude, and press it again when you have finished.");
}

TEST(VoiceOffer, OnlyASecondPressWithinThirtySecondsAnswersTheOffer) {
  platform::ManualClock clock;
  DownloadOffer offer(clock);
  struct Step {
    std::chrono::seconds after;
    bool answers;
  } steps[] = {
      {0s, false},   // the first press only offers
      {20s, true},   // answered
      {1s, false},   // a used offer answers nothing: offered again
      {40s, false},  // too late: offered again
      {30s, true},   // just in time
  };
  int n = 0;
  for (const Step& s : steps) {
    clock.advance(s.after);
    EXPECT_EQ(offer.answered_by_press(), s.answers) << "press " << ++n;
  }
}
