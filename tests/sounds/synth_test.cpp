// The cues' samples checked by analysis: lengths, peaks, envelopes and the frequencies
// actually present (Goertzel), not by restating the formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sounds/synth.h"

using namespace vellora::sounds;

namespace {

// Power of one frequency in a stretch of samples, normalised by its length.
double goertzel(const Samples& s, std::size_t from, std::size_t to, double freq) {
  const double w = 2.0 * std::numbers::pi * freq / SAMPLE_RATE;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double s0 = s[i] / 32767.0 + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = static_cast<double>(to - from);
  return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (n * n);
}

int peak(const Samples& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  int p = 0;
  for (std::size_t i = from; i < to; ++i) p = std::max(p, std::abs(static_cast<int>(s[i])));
  return p;
}

struct ToneCueCase {
  const char* name;
  std::vector<std::pair<double, std::size_t>> tones;  // frequency, samples
  std::size_t total;
};

}  // namespace

TEST(ToneCues, LengthsPeaksAndFrequenciesOfEveryPiece) {
  const std::vector<ToneCueCase> cases = {
      {"working", {{440, 3969}}, 3969},
      {"reply", {{660, 3969}, {880, 4851}}, 8820},
      {"approval", {{988, 5292}, {740, 5292}, {988, 6174}}, 16758},
      {"error", {{300, 9702}, {250, 9702}}, 19404},
      {"task_done", {{698, 3087}, {698, 3087}, {880, 5292}}, 11466},
      {"drive_step", {{1050, 2425}}, 2425},
      {"drive_ask", {{700, 4851}, {440, 6615}}, 11466},
      {"drive_ack", {{1500, 1984}}, 1984},
      {"voice_start", {{523, 2646}, {784, 3969}}, 6615},
      {"voice_start_assistant", {{523, 2425}, {659, 2425}, {880, 3969}}, 8819},
      {"voice_stop", {{784, 2646}, {523, 3969}}, 6615},
      {"voice_none", {{330, 3969}, {330, 3969}}, 7938},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (double scale : {1.0, 0.5}) {
      auto frames = cue_frames(c.name, CUE_AMPLITUDE * scale);
      ASSERT_TRUE(frames.has_value());
      ASSERT_EQ(frames->size(), c.total);
      const int limit = static_cast<int>(CUE_AMPLITUDE * scale * 32767);
      EXPECT_LE(peak(*frames), limit);
      EXPECT_GE(peak(*frames), limit * 97 / 100);
      std::size_t at = 0;
      for (const auto& [freq, n] : c.tones) {
        // Each piece starts from silence (the fade) and carries its own frequency far
        // above a semitone away on either side.
        EXPECT_LE(std::abs((*frames)[at]), 1);
        const double own = goertzel(*frames, at, at + n, freq);
        EXPECT_GT(own, 20 * goertzel(*frames, at, at + n, freq * 1.12));
        EXPECT_GT(own, 20 * goertzel(*frames, at, at + n, freq / 1.12));
        at += n;
      }
    }
  }
}

TEST(ToneCues, ReplyRunsStraightFromItsFirstToneIntoItsSecond) {
  auto reply = *cue_frames("reply", CUE_AMPLITUDE);
  EXPECT_EQ(reply[0], 0);
  // The fade-in rises linearly over 264 samples: at the middle of it, about half of the
  // amplitude is reached on the crests.
  EXPECT_LT(peak(reply, 0, 60), 0.3 * 9830);
  EXPECT_GT(peak(reply, 200, 264), 0.6 * 9830);
  // The 660 Hz tone ends in its fade-out and the 880 Hz tone starts at once: no silence.
  EXPECT_LT(peak(reply, 3969 - 20, 3969), 0.15 * 9830);
  EXPECT_LT(peak(reply, 3969, 3969 + 20), 0.15 * 9830);
  EXPECT_GT(peak(reply, 3969 + 300, 3969 + 600), 0.95 * 9830);
}

TEST(ToneCues, HalfIsHalfTheFullAmplitudeSampleForSample) {
  for (const auto& [name, tones] : tone_table()) {
    SCOPED_TRACE(name);
    auto full = *cue_frames(name, CUE_AMPLITUDE);
    auto half = *cue_frames(name, CUE_AMPLITUDE * 0.5);
    ASSERT_EQ(full.size(), half.size());
    for (std::size_t i = 0; i < full.size(); ++i) {
      ASSERT_LE(std::abs(full[i] / 2.0 - half[i]), 1.0) << i;
    }
  }
}

TEST(ToneCues, SamplesAreTruncatedTowardZero) {
  auto working = *cue_frames("working", CUE_AMPLITUDE);
  EXPECT_EQ(peak(working), 9830);  // 0.3 x 32767 = 9830.1
  // A quarter of the sample rate puts crests exactly on samples: 0.5 x 32767 = 16383.5.
  auto half = tone(SAMPLE_RATE / 4.0, 0.5, 0.5);
  EXPECT_EQ(*std::max_element(half.begin(), half.end()), 16383);
  EXPECT_EQ(*std::min_element(half.begin(), half.end()), -16383);
}

TEST(NamedCues, OnlyTheFourteenAreCues) {
  EXPECT_FALSE(cue_frames("thinking", 0.3).has_value());
  EXPECT_FALSE(cue_frames("beep", 0.3).has_value());
  EXPECT_FALSE(is_cue("thinking"));
  int count = 0;
  for (const char* name :
       {"working", "reply", "approval", "error", "task_done", "drive_step", "drive_ask", "drive_ack", "drive_shutter",
        "voice_start", "voice_start_assistant", "voice_stop", "voice_none", "voice_cancel"}) {
    EXPECT_TRUE(is_cue(name)) << name;
    ++count;
  }
  EXPECT_EQ(count, 14);
}

TEST(ShapedCues, ShutterIsTwoDecayingClicksAndTheSameEveryTime) {
  auto a = *cue_frames("drive_shutter", CUE_AMPLITUDE);
  auto b = *cue_frames("drive_shutter", CUE_AMPLITUDE);
  ASSERT_EQ(a.size(), 4100u);
  EXPECT_EQ(sample_bytes(a), sample_bytes(b));
  // The first click's 793 samples decay as exp(-9 i / 793): its noise never exceeds that
  // envelope (the high-passed noise is at most 0.2 + 0.8 x 2 = 1.8 at brightness 0.8).
  const double amp = CUE_AMPLITUDE * 1.6;
  for (std::size_t i = 0; i < 793; ++i) {
    const double bound = std::min(1.0, amp * 1.8 * std::exp(-9.0 * i / 793.0)) * 32767 + 1;
    ASSERT_LE(std::abs(a[i]), bound) << i;
  }
  EXPECT_GT(peak(a, 0, 100), 5 * peak(a, 693, 793));
  // The gap is silent and the closing click is softer than the opening one.
  EXPECT_EQ(peak(a, 793, 793 + 1984), 0);
  EXPECT_GT(peak(a, 2777, 4100), 0);
  EXPECT_LT(peak(a, 2777, 4100), peak(a, 0, 793));
}

TEST(ShapedCues, VoiceCancelFallsInPitchAndFadesAway) {
  auto v = *cue_frames("voice_cancel", CUE_AMPLITUDE);
  ASSERT_EQ(v.size(), 22050u);
  EXPECT_LE(peak(v), static_cast<int>(0.21 * 32767));
  EXPECT_GT(peak(v, 0, 2000), 0.8 * 0.21 * 32767);
  EXPECT_GT(peak(v, 0, 2000), 20 * peak(v, 20050, 22050));
  // Early on the glide is near 700 Hz; half way through near 525 Hz.
  EXPECT_GT(goertzel(v, 0, 1200, 690), 5 * goertzel(v, 0, 1200, 520));
  EXPECT_GT(goertzel(v, 10500, 11600, 525), 5 * goertzel(v, 10500, 11600, 690));
}

TEST(ThinkingStyles, LengthsAndHalvingAndTheHeartbeatFallback) {
  const std::vector<std::pair<const char*, std::size_t>> cases = {
      {"heartbeat", 13009}, {"tick", 8378}, {"pulse", 18522}, {"drop", 7056}, {"rising", 16317}};
  for (const auto& [style, n] : cases) {
    SCOPED_TRACE(style);
    auto full = thinking_frames(style, 1.0);
    auto half = thinking_frames(style, 0.5);
    ASSERT_EQ(full.size(), n);
    ASSERT_EQ(half.size(), n);
    EXPECT_GT(peak(full), 0);
    for (std::size_t i = 0; i < n; ++i) ASSERT_LE(std::abs(full[i] / 2.0 - half[i]), 1.0);
  }
  EXPECT_EQ(sample_bytes(thinking_frames("hartbeat", 1.0)), sample_bytes(thinking_frames("heartbeat", 1.0)));
}

TEST(ThinkingStyles, PiecesCarryTheirPitchesAndShapes) {
  auto hb = thinking_frames("heartbeat", 1.0);
  // Lub at 130 Hz, a silence, dub at 100 Hz; each swells in and out (Hann).
  EXPECT_EQ(hb[0], 0);
  EXPECT_EQ(peak(hb, 4410, 4410 + 3748), 0);
  EXPECT_GT(goertzel(hb, 0, 4410, 130), 5 * goertzel(hb, 0, 4410, 100 * 0.8));
  EXPECT_LE(peak(hb, 0, 4410), static_cast<int>(0.2 * 32767));
  EXPECT_LE(peak(hb, 8158, 13009), static_cast<int>(0.15 * 32767));
  EXPECT_GT(peak(hb, 1800, 2600), 0.9 * 0.2 * 32767);

  auto rising = thinking_frames("rising", 1.0);
  // The second note is a fourth above the first, with its second harmonic present.
  const std::size_t second = 6174 + 2205;
  EXPECT_GT(goertzel(rising, second, rising.size(), 587.33), 20 * goertzel(rising, second, rising.size(), 440));
  EXPECT_GT(goertzel(rising, second, rising.size(), 2 * 587.33),
            5 * goertzel(rising, second, rising.size(), 3 * 587.33));
  // The decays rise over the 176-sample attack and then fall away.
  EXPECT_LT(std::abs(rising[10]), peak(rising, 150, 300));
  EXPECT_GT(peak(rising, 150, 400), 5 * peak(rising, 5900, 6174));
}
