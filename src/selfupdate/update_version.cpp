#include "selfupdate/update_version.h"

#include <functional>

#include "selfupdate/text_rules.h"

namespace vellora::selfupdate {

namespace {

std::string_view strip_leading_zeros(std::string_view digits) {
  std::size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == '0') ++i;
  return digits.substr(i);
}

// Splits at every '.'; an empty piece anywhere gives nothing.
std::optional<std::vector<std::string_view>> split_points(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (piece.empty()) return std::nullopt;
    parts.push_back(piece);
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

std::strong_ordering compare_digit_strings(std::string_view a, std::string_view b) {
  a = strip_leading_zeros(a);
  b = strip_leading_zeros(b);
  if (a.size() != b.size()) return a.size() <=> b.size();
  int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::optional<UpdateVersion> UpdateVersion::parse(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse(std::string_view(*text));
}

std::optional<UpdateVersion> UpdateVersion::parse(std::string_view text) {
  text = vellora::trimmed_view(text);
  if (text.empty()) return std::nullopt;
  if (std::size_t plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);

  UpdateVersion v;
  v.text_ = std::string(text);
  std::string_view numbers = text;
  if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    numbers = text.substr(0, dash);
    std::string_view label = text.substr(dash + 1);
    if (label.empty()) return std::nullopt;
    auto identifiers = split_points(label);
    if (!identifiers) return std::nullopt;
    for (std::string_view id : *identifiers) v.prerelease_.emplace_back(id);
  }
  auto parts = split_points(numbers);
  if (!parts || parts->size() != 3) return std::nullopt;
  for (int i = 0; i < 3; ++i) {
    if (!is_ascii_digits((*parts)[i])) return std::nullopt;
    v.numbers_[i] = std::string(strip_leading_zeros((*parts)[i]));
  }
  return v;
}

bool operator==(const UpdateVersion& a, const UpdateVersion& b) {
  return a.numbers_[0] == b.numbers_[0] && a.numbers_[1] == b.numbers_[1] && a.numbers_[2] == b.numbers_[2] &&
         a.prerelease_ == b.prerelease_;
}

bool operator<(const UpdateVersion& a, const UpdateVersion& b) {
  for (int i = 0; i < 3; ++i) {
    auto c = compare_digit_strings(a.numbers_[i], b.numbers_[i]);
    if (c != 0) return c < 0;
  }
  if (!a.is_prerelease()) return false;
  if (!b.is_prerelease()) return true;
  std::size_t shared = std::min(a.prerelease_.size(), b.prerelease_.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const std::string& x = a.prerelease_[i];
    const std::string& y = b.prerelease_[i];
    if (x == y) continue;
    bool xn = is_ascii_digits(x), yn = is_ascii_digits(y);
    if (xn && yn) {
      // The first pair that differs decides, even when it differs only in leading zeros
      // (01 and 1): then neither version is less.
      return compare_digit_strings(x, y) < 0;
    }
    if (xn != yn) return xn;
    // Ordinal, byte by byte as unsigned: UTF-8 keeps code point order.
    return std::string_view(x).compare(y) < 0;
  }
  return a.prerelease_.size() < b.prerelease_.size();
}

std::size_t UpdateVersion::hash() const {
  std::size_t h = 0;
  auto mix = [&h](const std::string& s) {
    h ^= std::hash<std::string>{}(s) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  };
  for (const auto& n : numbers_) mix(n);
  for (const auto& id : prerelease_) mix(id);
  return h;
}

}  // namespace vellora::selfupdate
