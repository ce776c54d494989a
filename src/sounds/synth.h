// Sound cue synthesis: every sound the program plays is made at run time from a few
// numbers. Pure functions: the same arguments always give the same sample bytes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::sounds {

inline constexpr int SAMPLE_RATE = 44100;
inline constexpr double CUE_AMPLITUDE = 0.3;

// Mono 16-bit signed samples.
using Samples = std::vector<std::int16_t>;

// The primitives. Durations in seconds; each starts with its phase at 0.
Samples tone(double freq, double dur, double amp, double fade = 0.006);
Samples thump(double freq, double dur, double amp);
Samples silence(double dur);
Samples decay(double freq, double dur, double amp, const std::vector<double>& harmonics = {1.0}, double attack = 0.004);
Samples glide(double f0, double f1, double dur, double amp);

// Seeded uniform noise in [-1, 1), the same sequence for a seed on every machine.
class Noise {
 public:
  explicit Noise(std::uint32_t seed);
  double next();

 private:
  std::uint64_t state_;
};
Samples click(double dur, double amp, Noise& noise, double brightness);

// The tone cues: name to (frequency in Hz, duration in milliseconds) pairs.
const std::vector<std::pair<std::string, std::vector<std::pair<double, int>>>>& tone_table();

// Whether a name is one of the 14 named cues (the tone cues and the shaped ones).
bool is_cue(std::string_view name);

// The samples of a named cue at an amplitude (0.3 times the level's scale); nothing for a
// name that is not a cue, "thinking" included.
std::optional<Samples> cue_frames(std::string_view name, double amplitude);

// The samples of a thinking style at a scale; an unknown style gives the heartbeat.
Samples thinking_frames(std::string_view style, double scale);

// The samples as little-endian bytes, as they are hashed and written.
std::string sample_bytes(const Samples& samples);

}  // namespace vellora::sounds
