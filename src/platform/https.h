// HTTPS GET with the server's certificate always verified: the one network client of the
// program's own updates. Linux: libcurl; Windows: WinHTTP with the system's certificate
// store and proxy settings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vellora::platform {

// What went wrong with a request, by kind; `message` carries the detail.
enum class HttpsErrorKind {
  bad_address,  // not an https:// address, or one that cannot be read
  name,         // the host name could not be resolved
  connection,   // could not connect, or the connection broke
  tls,          // the TLS handshake failed or the certificate was not accepted
  timeout,      // connecting or a read waited longer than the time-out
  redirect,     // a redirect that may not be followed (too many, or away from https)
  status,       // the final response's status was not a success
  protocol,     // the server's answer was not valid HTTP
  other,
};

// The word for a kind, as it appears in logs ("timeout", "tls", ...).
const char* https_error_name(HttpsErrorKind kind);

struct HttpsError {
  HttpsErrorKind kind = HttpsErrorKind::other;
  std::string message;
};

struct HttpsRequest {
  std::string url;              // https:// only
  std::string user_agent;       // the only header the caller sets
  double timeout_seconds = 15;  // for connecting, and for each wait for more of the answer
  int max_redirects = 10;       // redirects are followed, to https:// addresses only
  // Refuses a response that a redirect brought from another host (or port) than the one
  // asked: only the address's own server is believed.
  bool same_host_only = false;
  // Empty: the system's trusted roots. Otherwise a PEM file whose certificates are the
  // only trusted roots, for tests with a server of their own; the certificate is still
  // verified, host name included. Refused on Windows.
  std::string trusted_roots_file;
};

// The outcome of one read: a count (0 at the end of the body) or an error.
struct HttpsRead {
  std::size_t count = 0;
  std::optional<HttpsError> error;
};

// An open response whose final status was a success (2xx); its body is read in pieces.
class HttpsResponse {
 public:
  virtual ~HttpsResponse() = default;
  // The final response's status code.
  virtual int status() const = 0;
  // The final response's Content-Length header as sent (trimmed), or nothing.
  virtual std::optional<std::string> content_length() const = 0;
  // Waits for body bytes and copies up to `capacity` of them into `buffer`. A count of 0
  // means the body has ended; a wait longer than the time-out is an error.
  virtual HttpsRead read(char* buffer, std::size_t capacity) = 0;
};

// The response's Content-Length as a number: digits only, else nothing; a length past the
// largest number reads as the largest, so that any cap refuses it.
std::optional<std::uint64_t> declared_length(const HttpsResponse& response);

struct HttpsOpened {
  std::unique_ptr<HttpsResponse> response;  // set on success
  HttpsError error;                         // meaningful when response is null
};

// The host and port of an https:// address, lower-cased ("example.com:443" when the
// address names no port), or empty when it is not one.
std::string https_authority(const std::string& url);

// Sends the GET, follows redirects and waits for the final response's headers; no body
// byte is read. Fails for a non-https address, a certificate that is not trusted or does
// not match the host, and a final status other than 2xx.
HttpsOpened https_get(const HttpsRequest& request);

}  // namespace vellora::platform
