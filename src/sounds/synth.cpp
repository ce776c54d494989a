#include "sounds/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vellora::sounds {
namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

std::size_t count_for(double dur) { return static_cast<std::size_t>(SAMPLE_RATE * dur); }

// Stores the whole-number part of value x 32767, truncated toward zero.
std::int16_t to_sample(double v) { return static_cast<std::int16_t>(std::trunc(v * 32767.0)); }

double clamp1(double v) { return std::clamp(v, -1.0, 1.0); }

void append(Samples& to, const Samples& from) { to.insert(to.end(), from.begin(), from.end()); }

Samples drive_shutter(double a) {
  Noise noise(1826);
  Samples out = click(0.018, a * 1.6, noise, 0.8);
  append(out, silence(0.045));
  append(out, click(0.03, a * 1.1, noise, 0.4));
  return out;
}

Samples voice_cancel(double a) { return glide(700, 350, 0.5, a * 0.7); }

}  // namespace

Samples tone(double freq, double dur, double amp, double fade) {
  const std::size_t n = count_for(dur);
  const double m = std::max<std::size_t>(1, count_for(fade));
  Samples out(n);
  for (std::size_t i = 0; i < n; ++i) {
    double e = 1.0;
    const double di = static_cast<double>(i);
    if (di < m) {
      e = di / m;
    } else if (di > static_cast<double>(n) - m) {
      e = std::max(0.0, (static_cast<double>(n) - di) / m);
    }
    const double t = di / SAMPLE_RATE;
    out[i] = to_sample(amp * e * std::sin(TWO_PI * freq * t));
  }
  return out;
}

Samples thump(double freq, double dur, double amp) {
  const std::size_t n = count_for(dur);
  Samples out(n);
  const double denom = n > 1 ? static_cast<double>(n - 1) : 1.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double di = static_cast<double>(i);
    const double e = 0.5 - 0.5 * std::cos(TWO_PI * di / denom);
    out[i] = to_sample(amp * e * std::sin(TWO_PI * freq * di / SAMPLE_RATE));
  }
  return out;
}

Samples silence(double dur) { return Samples(count_for(dur), 0); }

Samples decay(double freq, double dur, double amp, const std::vector<double>& harmonics, double attack) {
  const std::size_t n = count_for(dur);
  const std::size_t m = std::max<std::size_t>(1, count_for(attack));
  const double tail = static_cast<double>(n > m ? n - m : 1);
  Samples out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double di = static_cast<double>(i);
    const double e = i < m ? di / static_cast<double>(m) : std::exp(-4.0 * (di - static_cast<double>(m)) / tail);
    const double t = di / SAMPLE_RATE;
    double sum = 0.0;
    for (std::size_t k = 0; k < harmonics.size(); ++k) {
      sum += harmonics[k] * std::sin(TWO_PI * static_cast<double>(k + 1) * freq * t);
    }
    out[i] = to_sample(clamp1(amp * e * sum));
  }
  return out;
}

Samples glide(double f0, double f1, double dur, double amp) {
  const std::size_t n = count_for(dur);
  Samples out(n);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = static_cast<double>(i) / static_cast<double>(n);
    const double f = f0 + (f1 - f0) * r;
    phase += TWO_PI * f / SAMPLE_RATE;
    out[i] = to_sample(amp * std::exp(-5.0 * r) * std::sin(phase));
  }
  return out;
}

// SplitMix64: tiny, fully specified, identical on every platform.
Noise::Noise(std::uint32_t seed) : state_(seed) {}

double Noise::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  // 53 random bits as a fraction in [0, 1), spread over [-1, 1).
  const double unit = static_cast<double>(z >> 11) * 0x1.0p-53;
  return unit * 2.0 - 1.0;
}

Samples click(double dur, double amp, Noise& noise, double brightness) {
  const std::size_t n = count_for(dur);
  Samples out(n);
  double previous = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = noise.next();
    const double s = (1.0 - brightness) * w + brightness * (w - previous);
    previous = w;
    const double e = std::exp(-9.0 * static_cast<double>(i) / static_cast<double>(n));
    out[i] = to_sample(clamp1(amp * e * s));
  }
  return out;
}

const std::vector<std::pair<std::string, std::vector<std::pair<double, int>>>>& tone_table() {
  static const std::vector<std::pair<std::string, std::vector<std::pair<double, int>>>> table = {
      {"working", {{440, 90}}},
      {"reply", {{660, 90}, {880, 110}}},
      {"approval", {{988, 120}, {740, 120}, {988, 140}}},
      {"error", {{300, 220}, {250, 220}}},
      {"task_done", {{698, 70}, {698, 70}, {880, 120}}},
      {"drive_step", {{1050, 55}}},
      {"drive_ask", {{700, 110}, {440, 150}}},
      {"drive_ack", {{1500, 45}}},
      {"voice_start", {{523, 60}, {784, 90}}},
      {"voice_start_assistant", {{523, 55}, {659, 55}, {880, 90}}},
      {"voice_stop", {{784, 60}, {523, 90}}},
      {"voice_none", {{330, 90}, {330, 90}}},
  };
  return table;
}

bool is_cue(std::string_view name) {
  if (name == "drive_shutter" || name == "voice_cancel") return true;
  const auto& table = tone_table();
  return std::any_of(table.begin(), table.end(), [&](const auto& row) { return row.first == name; });
}

std::optional<Samples> cue_frames(std::string_view name, double amplitude) {
  if (name == "drive_shutter") return drive_shutter(amplitude);
  if (name == "voice_cancel") return voice_cancel(amplitude);
  for (const auto& [cue, tones] : tone_table()) {
    if (cue != name) continue;
    Samples out;
    for (const auto& [freq, ms] : tones) append(out, tone(freq, ms / 1000.0, amplitude));
    return out;
  }
  return std::nullopt;
}

Samples thinking_frames(std::string_view style, double scale) {
  const double s = scale;
  Samples out;
  if (style == "tick") {
    out = decay(1150, 0.045, 0.22 * s);
    append(out, silence(0.1));
    append(out, decay(1150, 0.045, 0.22 * s));
  } else if (style == "pulse") {
    out = thump(196, 0.42, 0.28 * s);
  } else if (style == "drop") {
    out = glide(920, 470, 0.16, 0.3 * s);
  } else if (style == "rising") {
    out = decay(440, 0.14, 0.22 * s, {1.0, 0.2});
    append(out, silence(0.05));
    append(out, decay(587.33, 0.18, 0.22 * s, {1.0, 0.2}));
  } else {
    out = thump(130, 0.1, 0.2 * s);
    append(out, silence(0.085));
    append(out, thump(100, 0.11, 0.15 * s));
  }
  return out;
}

std::string sample_bytes(const Samples& samples) {
  std::string bytes;
  bytes.resize(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<char>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(v >> 8);
  }
  return bytes;
}

}  // namespace vellora::sounds
