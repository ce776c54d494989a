// The HTTPS seam on Windows: WinHTTP, synchronous, with the system's certificate store
// and the user's proxy settings. Certificate errors are never ignored.
#include <windows.h>
#include <winhttp.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/https.h"
#include "platform/win32/wide.h"

namespace vellora::platform {

namespace {

HttpsErrorKind kind_of(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return HttpsErrorKind::name;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_OPERATION_CANCELLED: return HttpsErrorKind::connection;
    case ERROR_WINHTTP_TIMEOUT: return HttpsErrorKind::timeout;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: return HttpsErrorKind::tls;
    case ERROR_WINHTTP_REDIRECT_FAILED: return HttpsErrorKind::redirect;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_HEADER_NOT_FOUND: return HttpsErrorKind::protocol;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return HttpsErrorKind::bad_address;
    default: return HttpsErrorKind::other;
  }
}

HttpsError last_error(const char* step) {
  DWORD code = GetLastError();
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = std::string(step) + " failed (" + std::to_string(code) + ")";
  if (n > 0 && text) {
    std::string detail = narrow(std::wstring(text, n));
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r' || detail.back() == ' '))
      detail.pop_back();
    if (!detail.empty()) message += ": " + detail;
  }
  if (text) LocalFree(text);
  return HttpsError{kind_of(code), message};
}

struct Handle {
  HINTERNET h = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h(o.h) { o.h = nullptr; }
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

class WinHttpResponse final : public HttpsResponse {
 public:
  WinHttpResponse(Handle session, Handle connection, Handle request, int status, std::optional<std::string> length)
      : session_(std::move(session)), connection_(std::move(connection)), request_(std::move(request)), status_(status),
        length_(std::move(length)) {}

  int status() const override { return status_; }
  std::optional<std::string> content_length() const override { return length_; }

  HttpsRead read(char* buffer, std::size_t capacity) override {
    if (capacity == 0) return {};
    DWORD want = capacity > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (!WinHttpReadData(request_.h, buffer, want, &got)) return HttpsRead{0, last_error("reading")};
    return HttpsRead{got, std::nullopt};
  }

 private:
  // Closed in reverse order of opening: request, connection, session.
  Handle session_;
  Handle connection_;
  Handle request_;
  int status_;
  std::optional<std::string> length_;
};

bool starts_with_https(std::string_view url) {
  static constexpr std::string_view prefix = "https://";
  if (url.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

HttpsOpened https_get(const HttpsRequest& request) {
  HttpsOpened out;
  auto fail = [&out](HttpsError e) {
    out.error = std::move(e);
    return std::move(out);
  };
  if (!starts_with_https(request.url)) return fail({HttpsErrorKind::bad_address, "not an https address"});
  if (!request.trusted_roots_file.empty())
    return fail({HttpsErrorKind::tls, "a trusted roots file of one's own is not supported on Windows"});

  std::wstring url = widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
    return fail(last_error("reading the address"));
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) return fail({HttpsErrorKind::bad_address, "not an https address"});
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  std::wstring agent = widen(request.user_agent);
  // The user's proxy settings, automatic configuration included (Windows 8.1 and later).
  Handle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.h)
    session.h = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session.h) return fail(last_error("starting WinHTTP"));

  int ms = static_cast<int>(request.timeout_seconds * 1000.0);
  if (ms < 1) ms = 1;
  WinHttpSetTimeouts(session.h, ms, ms, ms, ms);
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | 0x00002000 /* TLS 1.3 */;
  if (!WinHttpSetOption(session.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    WinHttpSetOption(session.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
  }
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(session.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  DWORD redirects = static_cast<DWORD>(request.max_redirects < 0 ? 0 : request.max_redirects);
  WinHttpSetOption(session.h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);

  Handle connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
  if (!connection.h) return fail(last_error("connecting"));
  Handle req(WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!req.h) return fail(last_error("opening the request"));
  if (!WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return fail(last_error("sending the request"));
  if (!WinHttpReceiveResponse(req.h, nullptr)) return fail(last_error("receiving the response"));
  if (request.same_host_only) {
    DWORD chars = 0;
    WinHttpQueryOption(req.h, WINHTTP_OPTION_URL, nullptr, &chars);
    std::vector<wchar_t> final_url(chars / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(final_url.size() * sizeof(wchar_t));
    if (!chars || !WinHttpQueryOption(req.h, WINHTTP_OPTION_URL, final_url.data(), &got) ||
        https_authority(narrow(std::wstring(final_url.data()))) != https_authority(request.url))
      return fail({HttpsErrorKind::redirect, "redirected to another host"});
  }

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX))
    return fail(last_error("reading the status"));
  if (status < 200 || status > 299) return fail({HttpsErrorKind::status, "HTTP " + std::to_string(status)});

  std::optional<std::string> length;
  DWORD bytes = 0;
  WinHttpQueryHeaders(req.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                      &bytes, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && bytes > 0) {
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (WinHttpQueryHeaders(req.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                            WINHTTP_NO_HEADER_INDEX)) {
      std::string value = narrow(std::wstring(text.data(), bytes / sizeof(wchar_t)));
      std::size_t a = value.find_first_not_of(" \t");
      std::size_t b = value.find_last_not_of(" \t\r\n");
      length = a == std::string::npos ? std::string() : value.substr(a, b - a + 1);
    }
  }
  out.response = std::make_unique<WinHttpResponse>(std::move(session), std::move(connection), std::move(req),
                                                   static_cast<int>(status), std::move(length));
  return out;
}

}  // namespace vellora::platform
