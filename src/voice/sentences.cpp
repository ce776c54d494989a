#include "voice/sentences.h"

#include <array>
#include <optional>

#include "chat/reply_speech.h"
#include "text/text_case.h"
#include "text/text_units.h"

namespace vellora::voice {
namespace {

// Words after which a full stop does not end a sentence (compared in lower case).
constexpr std::array<std::string_view, 10> ABBREVIATIONS = {"e.g", "i.e", "dr", "mr",  "ms",
                                                            "mrs", "st",  "vs", "etc", "approx"};

// Beginnings of a web address; the address runs to the next white space.
constexpr std::array<std::string_view, 3> ADDRESS_STARTS = {"http://", "https://", "www."};

// The end of the run of white space starting at byte `i` (`i` itself when there is none).
std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    std::size_t next = i;
    if (!chat::is_space(chat::decode_at(text, next))) break;
    i = next;
  }
  return i;
}

// The byte where the code point ending just before byte `end` starts (`end` > 0).
std::size_t code_point_start_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

// The last white-space separated word before byte `end`.
std::string_view last_word_before(std::string_view text, std::size_t end) {
  const std::string_view head = chat::trim_end(text.substr(0, end));
  std::size_t start = head.size();
  while (start > 0 && !chat::is_space(chat::code_point_before(head, start)))
    start = code_point_start_before(head, start);
  return head.substr(start);
}

bool is_abbreviation(std::string_view word) {
  while (!word.empty() && word.front() == '(') word.remove_prefix(1);
  const std::string lower = lower_text(word);
  for (const auto abbreviation : ABBREVIATIONS) {
    if (lower == abbreviation) return true;
  }
  return false;
}

// The byte just after the end of the first sentence of `text`, or nothing when no sentence
// is complete yet. A boundary is ".", "!" or "?" with any closing quotes or brackets and at
// least one white-space character after them, or a run of line feeds; a full stop after an
// abbreviation is passed over.
std::optional<std::size_t> first_sentence_end(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      std::size_t end = i;
      while (end < text.size() && text[end] == '\n') ++end;
      return end;
    }
    if (c == '.' || c == '!' || c == '?') {
      std::size_t closers = i + 1;
      while (closers < text.size() && std::string_view("\"')]").find(text[closers]) != std::string_view::npos)
        ++closers;
      const std::size_t end = skip_space(text, closers);
      if (end > closers) {
        if (c != '.' || !is_abbreviation(last_word_before(text, i))) return end;
        i = end;
        continue;
      }
    }
    ++i;
  }
  return std::nullopt;
}

bool has_letter_or_digit(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = chat::decode_at(text, i);
    if (c != U'_' && chat::is_word(c)) return true;
  }
  return false;
}

// Where the first web address in `word` begins, or npos.
std::size_t find_address(std::string_view word) {
  for (std::size_t k = 0; k < word.size(); ++k) {
    for (const auto start : ADDRESS_STARTS) {
      if (word.substr(k).starts_with(start)) return k;
    }
  }
  return std::string_view::npos;
}

// Adds the cleaned piece to `out` when it holds a letter or digit.
void emit(std::string_view piece, std::vector<std::string>& out) {
  std::string cleaned = clean(piece);
  if (has_letter_or_digit(cleaned)) out.push_back(std::move(cleaned));
}

}  // namespace

std::string clean(std::string_view text) {
  const std::string spoken = chat::markdown_to_speech(text);
  const std::string_view rest = spoken;
  std::string out;
  for (std::size_t i = skip_space(rest, 0); i < rest.size(); i = skip_space(rest, i)) {
    std::size_t end = i;
    while (end < rest.size()) {
      std::size_t next = end;
      if (chat::is_space(chat::decode_at(rest, next))) break;
      end = next;
    }
    const std::string_view word = rest.substr(i, end - i);
    if (!out.empty()) out += ' ';
    // An address runs to the next white space, so to the end of its word.
    const std::size_t address = find_address(word);
    out += word.substr(0, address);
    if (address != std::string_view::npos) out += "a link";
    i = end;
  }
  return out;
}

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t end = first_sentence_end(text).value_or(text.size());
    const std::string_view piece = chat::trim(text.substr(0, end));
    if (has_letter_or_digit(piece)) out.emplace_back(piece);
    text.remove_prefix(end);
  }
  return out;
}

std::vector<std::string> SentenceSplitter::feed(std::string_view delta) {
  buffer_ += delta;
  std::vector<std::string> out;
  for (;;) {
    const std::size_t fence = buffer_.find(FENCE);
    if (in_code_) {
      if (fence == std::string::npos) {
        // Keep the last two characters, so that a fence split across deltas is still found.
        std::size_t keep_from = buffer_.size();
        for (int kept = 0; kept < 2 && keep_from > 0; ++kept) keep_from = code_point_start_before(buffer_, keep_from);
        buffer_.erase(0, keep_from);
        return out;
      }
      buffer_.erase(0, fence + FENCE.size());
      in_code_ = false;
      out.emplace_back(CODE_NOTE);
      continue;
    }
    const std::string_view before = std::string_view(buffer_).substr(0, fence);
    if (const auto end = first_sentence_end(before)) {
      emit(before.substr(0, *end), out);
      buffer_.erase(0, *end);
      continue;
    }
    if (fence == std::string::npos) return out;
    emit(before, out);
    buffer_.erase(0, fence + FENCE.size());
    in_code_ = true;
  }
}

std::vector<std::string> SentenceSplitter::flush() {
  const std::string rest = std::move(buffer_);
  buffer_.clear();
  std::vector<std::string> out;
  if (in_code_) {
    in_code_ = false;
    out.emplace_back(CODE_NOTE);
    return out;
  }
  emit(rest, out);
  return out;
}

}  // namespace vellora::voice
