#include "chat/rtf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "chat/transcript.h"
#include "text/byte_scan.h"
#include "text/text_units.h"

namespace vellora::chat::rtf {

namespace {

void append_unit(std::string& out, unsigned unit) {
  char digits[8];
  const auto r = std::to_chars(digits, digits + sizeof digits,
                               static_cast<int>(static_cast<short>(static_cast<unsigned short>(unit))));
  out += "\\u";
  out.append(digits, r.ptr);
  out += '?';
}

// The bytes that do not stand for themselves in RTF body text.
constexpr auto to_escape = [](bytes::Block b) {
  return bytes::halves((b < 0x20) | (b >= 0x80) | (b == '\\') | (b == '{') | (b == '}'));
};

int colour_number(std::string_view tone) {
  const auto it = std::find(TONES.begin(), TONES.end(), tone);
  return it == TONES.end() ? 0 : static_cast<int>(it - TONES.begin()) + 1;
}

int channel(int v) { return std::clamp(v, 0, 255); }

void escape_into(std::string& out, std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // The common case: a stretch of characters that stand for themselves, copied at once.
    const std::size_t plain = bytes::find_first(text, i, to_escape);
    if (plain > i) {
      out.append(text.data() + i, plain - i);
      i = plain;
      if (i == n) break;
    }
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

// Appends the control words that open a run's group; answers false for a run without any.
bool append_control_words(std::string& out, std::string_view style, bool colours) {
  if (style == BOLD) {
    out += "\\b ";
  } else if (style == ITALIC) {
    out += "\\i ";
  } else if (style == CODE) {
    out += "\\f1 ";
  } else if (style.starts_with(SPEAKER_LINE_PREFIX)) {
    const int tone = colour_number(style.substr(SPEAKER_LINE_PREFIX.size()));
    if (colours && tone > 0) {
      out += "\\b\\cf";
      out += static_cast<char>('0' + tone);
      out += ' ';
    } else {
      out += "\\b ";
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  escape_into(out, text);
  return out;
}

std::string control_words(std::string_view style, bool colours) {
  std::string out;
  append_control_words(out, style, colours);
  return out;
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
    out += '{';
    if (append_control_words(out, r.style, colours.has_value())) {
      escape_into(out, r.text);
      out += '}';
    } else {
      out.pop_back();
      escape_into(out, r.text);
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
