#include "platform/https.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "text/text_case.h"

namespace vellora::platform {

const char* https_error_name(HttpsErrorKind kind) {
  switch (kind) {
    case HttpsErrorKind::bad_address: return "bad address";
    case HttpsErrorKind::name: return "name";
    case HttpsErrorKind::connection: return "connection";
    case HttpsErrorKind::tls: return "tls";
    case HttpsErrorKind::timeout: return "timeout";
    case HttpsErrorKind::redirect: return "redirect";
    case HttpsErrorKind::status: return "status";
    case HttpsErrorKind::protocol: return "protocol";
    case HttpsErrorKind::other: break;
  }
  return "error";
}

std::optional<std::uint64_t> declared_length(const HttpsResponse& response) {
  const std::optional<std::string> length = response.content_length();
  if (!length || length->empty()) return std::nullopt;
  if (!std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
  if (error == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
  return value;
}

std::string https_authority(const std::string& url) {
  const std::string lowered = lower_text(url);
  const std::string scheme = "https://";
  if (lowered.rfind(scheme, 0) != 0) return "";
  std::string authority = lowered.substr(scheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Credentials before the host are no part of where the answer came from.
  if (std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (authority.empty()) return "";
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) authority += ":443";
  return authority;
}

}  // namespace vellora::platform
