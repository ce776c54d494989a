#include "sounds/wav.h"

#include <cstdint>

namespace vellora::sounds {
namespace {

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
std::uint32_t get32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
std::uint16_t get16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

constexpr std::size_t HEADER = 44;

}  // namespace

std::string wav_file(const Samples& samples) {
  const std::string data = sample_bytes(samples);
  std::string out;
  out.reserve(HEADER + data.size());
  out += "RIFF";
  put32(out, static_cast<std::uint32_t>(36 + data.size()));
  out += "WAVE";
  out += "fmt ";
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, SAMPLE_RATE);
  put32(out, SAMPLE_RATE * 2);  // bytes per second
  put16(out, 2);                // block align
  put16(out, 16);               // bits per sample
  out += "data";
  put32(out, static_cast<std::uint32_t>(data.size()));
  out += data;
  return out;
}

std::optional<double> wav_seconds(std::string_view b) {
  if (b.size() < HEADER || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE" || b.substr(12, 4) != "fmt " ||
      get32(b, 16) != 16 || get16(b, 20) != 1 || b.substr(36, 4) != "data") {
    return std::nullopt;
  }
  const std::uint16_t channels = get16(b, 22);
  const std::uint32_t rate = get32(b, 24);
  const std::uint16_t bits = get16(b, 34);
  const std::uint32_t data_size = get32(b, 40);
  if (channels == 0 || rate == 0 || bits != 16 || get32(b, 4) != 36 + data_size || b.size() != HEADER + data_size) {
    return std::nullopt;
  }
  const double frames = static_cast<double>(data_size) / (channels * 2.0);
  return frames / rate;
}

}  // namespace vellora::sounds
