#include "chat/rtf.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "text/text_units.h"
#include "chat/transcript.h"

namespace vellora::chat::rtf {

namespace {

void append_unit(std::string& out, unsigned unit) {
  out += "\\u";
  out += std::to_string(static_cast<int>(static_cast<short>(static_cast<unsigned short>(unit))));
  out += '?';
}

int colour_number(std::string_view tone) {
  const auto it = std::find(TONES.begin(), TONES.end(), tone);
  return it == TONES.end() ? 0 : static_cast<int>(it - TONES.begin()) + 1;
}

int channel(int v) { return std::clamp(v, 0, 255); }

void escape_into(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      ++i;
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '{': out += "\\{"; break;
        case '}': out += "\\}"; break;
        case '\n': out += "\\par "; break;
        case '\t': out += "\\tab "; break;
        default: out += c;
      }
      continue;
    }
    const char32_t cp = decode_at(text, i);
    if (cp >= 0x10000) {
      append_unit(out, 0xD800 + ((cp - 0x10000) >> 10));
      append_unit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      append_unit(out, cp);
    }
  }
}

}  // namespace

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  escape_into(out, text);
  return out;
}

std::string control_words(std::string_view style, bool colours) {
  if (style == BOLD) return "\\b ";
  if (style == ITALIC) return "\\i ";
  if (style == CODE) return "\\f1 ";
  if (style.starts_with(SPEAKER_LINE_PREFIX)) {
    const int n = colour_number(style.substr(SPEAKER_LINE_PREFIX.size()));
    if (colours && n > 0) return "\\b\\cf" + std::to_string(n) + " ";
    return "\\b ";
  }
  return "";
}

std::string document(const std::vector<Run>& runs, std::string_view face, double points,
                     const std::optional<Colours>& colours) {
  std::size_t size = 160;
  for (const Run& r : runs) size += r.text.size() + r.text.size() / 8 + 12;
  std::string out;
  out.reserve(size);
  out += "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 ";
  escape_into(out, face);
  out += ";}{\\f1 ";
  out += MONO_FACE;
  out += ";}}";
  if (colours) {
    out += "{\\colortbl;";
    for (const std::string_view tone : TONES) {
      const auto it = colours->find(tone);
      if (it == colours->end()) throw std::invalid_argument("no colour for the tone " + std::string(tone));
      out += "\\red" + std::to_string(channel(it->second.red)) + "\\green" + std::to_string(channel(it->second.green)) +
             "\\blue" + std::to_string(channel(it->second.blue)) + ";";
    }
    out += "}";
  }
  out += "\\f0";
  if (colours) out += "\\cf1";
  out += "\\fs" + std::to_string(static_cast<long long>(std::nearbyint(points * 2))) + " ";
  for (const Run& r : runs) {
    const std::string words = control_words(r.style, colours.has_value());
    if (words.empty()) {
      escape_into(out, r.text);
    } else {
      out += '{';
      out += words;
      escape_into(out, r.text);
      out += '}';
    }
  }
  out += '}';
  return out;
}

std::string document(Transcript& transcript, std::string_view face, double points,
                     const std::optional<Colours>& colours) {
  return document(transcript.layout(), face, points, colours);
}

}  // namespace vellora::chat::rtf
