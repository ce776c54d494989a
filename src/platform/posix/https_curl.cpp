// The HTTPS seam on Linux: libcurl's multi interface, driven from read() so the body is
// pulled in pieces; a paused transfer holds back what the caller has not asked for.
// libcurl is loaded at the first request rather than linked: with its TLS, Kerberos, LDAP
// and SSH libraries it would otherwise add some 4 MB to every window's resident memory,
// for the rare update check that uses it.
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/https.h"

namespace vellora::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes held for the caller before the transfer is paused.
constexpr std::size_t kHighWater = 256 * 1024;

// The libcurl functions used here, from the library loaded at the first request.
struct Curl {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_pause) easy_pause = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
};

template <class F>
bool find(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

// libcurl, loaded and set up once for the process; nothing when it cannot be loaded. The
// library stays loaded to the end.
const Curl* curl() {
  static const Curl* const loaded = []() -> const Curl* {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Curl api;
    const bool all =
        find(library, "curl_global_init", api.global_init) && find(library, "curl_multi_init", api.multi_init) &&
        find(library, "curl_easy_init", api.easy_init) &&
        find(library, "curl_multi_add_handle", api.multi_add_handle) &&
        find(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
        find(library, "curl_easy_cleanup", api.easy_cleanup) &&
        find(library, "curl_multi_cleanup", api.multi_cleanup) &&
        find(library, "curl_slist_append", api.slist_append) &&
        find(library, "curl_slist_free_all", api.slist_free_all) &&
        find(library, "curl_easy_setopt", api.easy_setopt) && find(library, "curl_easy_getinfo", api.easy_getinfo) &&
        find(library, "curl_easy_pause", api.easy_pause) && find(library, "curl_multi_perform", api.multi_perform) &&
        find(library, "curl_multi_info_read", api.multi_info_read) &&
        find(library, "curl_multi_poll", api.multi_poll) && find(library, "curl_easy_strerror", api.easy_strerror);
    if (!all || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &api;
  }();
  return loaded;
}

HttpsErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpsErrorKind::name;
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return HttpsErrorKind::connection;
    case CURLE_OPERATION_TIMEDOUT: return HttpsErrorKind::timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED: return HttpsErrorKind::tls;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpsErrorKind::redirect;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING: return HttpsErrorKind::protocol;
    case CURLE_URL_MALFORMAT: return HttpsErrorKind::bad_address;
    default: return HttpsErrorKind::other;
  }
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

class CurlResponse final : public HttpsResponse {
 public:
  CurlResponse(const Curl& api, const HttpsRequest& request)
      : api_(api), timeout_(std::chrono::duration<double>(request.timeout_seconds)) {
    errbuf_[0] = '\0';
    multi_ = api_.multi_init();
    easy_ = api_.easy_init();
  }

  ~CurlResponse() override {
    if (multi_ && easy_) api_.multi_remove_handle(multi_, easy_);
    if (easy_) api_.easy_cleanup(easy_);
    if (multi_) api_.multi_cleanup(multi_);
    if (headers_) api_.slist_free_all(headers_);
  }

  // Sets the transfer up and waits for the final response's headers.
  std::optional<HttpsError> open(const HttpsRequest& request) {
    if (!multi_ || !easy_) return HttpsError{HttpsErrorKind::other, "could not start a transfer"};
    long timeout_ms = static_cast<long>(std::max(1.0, request.timeout_seconds * 1000.0));
    // libcurl's own "Accept: */*" is dropped: the agent is the only header we set.
    headers_ = api_.slist_append(nullptr, "Accept:");
    api_.easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
    api_.easy_setopt(easy_, CURLOPT_USERAGENT, request.user_agent.c_str());
    api_.easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    api_.easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https");
    api_.easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    api_.easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    api_.easy_setopt(easy_, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
    api_.easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    api_.easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    api_.easy_setopt(easy_, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!request.trusted_roots_file.empty()) {
      api_.easy_setopt(easy_, CURLOPT_CAINFO, request.trusted_roots_file.c_str());
      api_.easy_setopt(easy_, CURLOPT_CAPATH, nullptr);
    }
    api_.easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    api_.easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    api_.easy_setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
    api_.easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlResponse::on_header);
    api_.easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    api_.easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlResponse::on_body);
    api_.easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    if (api_.multi_add_handle(multi_, easy_) != CURLM_OK)
      return HttpsError{HttpsErrorKind::other, "could not start a transfer"};

    last_progress_ = Clock::now();
    if (auto e = drive_until([this] { return headers_done_; })) return e;
    if (!headers_done_) return HttpsError{HttpsErrorKind::protocol, "the response ended before its headers"};
    if (request.same_host_only) {
      char* effective = nullptr;
      api_.easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
      if (!effective || https_authority(effective) != https_authority(request.url))
        return HttpsError{HttpsErrorKind::redirect, "redirected to another host"};
    }
    if (status_ < 200 || status_ > 299) return HttpsError{HttpsErrorKind::status, "HTTP " + std::to_string(status_)};
    return std::nullopt;
  }

  int status() const override { return status_; }
  std::optional<std::string> content_length() const override { return content_length_; }

  HttpsRead read(char* buffer, std::size_t capacity) override {
    if (capacity == 0) return {};
    body_wanted_ = true;
    last_progress_ = Clock::now();
    if (auto e = drive_until([this] { return pending() > 0; })) return HttpsRead{0, e};
    std::size_t n = std::min(capacity, pending());
    if (n > 0) {
      std::memcpy(buffer, held_.data() + held_pos_, n);
      held_pos_ += n;
      if (held_pos_ == held_.size()) {
        held_.clear();
        held_pos_ = 0;
      }
    }
    return HttpsRead{n, std::nullopt};
  }

 private:
  std::size_t pending() const { return held_.size() - held_pos_; }

  // Runs the transfer until `ready` holds or it finishes. An error is the transfer's own
  // failure or a wait without progress longer than the time-out; a clean finish is none.
  template <class Ready>
  std::optional<HttpsError> drive_until(Ready ready) {
    while (true) {
      if (ready()) return std::nullopt;
      if (finished_) return finish_error_;
      if (paused_ && body_wanted_ && pending() < kHighWater) {
        paused_ = false;
        api_.easy_pause(easy_, CURLPAUSE_CONT);
        continue;
      }
      int running = 0;
      if (api_.multi_perform(multi_, &running) != CURLM_OK) {
        finished_ = true;
        finish_error_ = HttpsError{HttpsErrorKind::other, "the transfer failed"};
        continue;
      }
      int left = 0;
      while (CURLMsg* msg = api_.multi_info_read(multi_, &left)) {
        if (msg->msg == CURLMSG_DONE) {
          finished_ = true;
          CURLcode code = msg->data.result;
          if (code != CURLE_OK) {
            std::string message = errbuf_[0] ? std::string(errbuf_) : std::string(api_.easy_strerror(code));
            HttpsErrorKind kind = kind_of(code);
            if (kind == HttpsErrorKind::other && code == CURLE_UNSUPPORTED_PROTOCOL) kind = HttpsErrorKind::redirect;
            finish_error_ = HttpsError{kind, message};
          }
        }
      }
      if (ready() || finished_) continue;
      if (connected() && Clock::now() - last_progress_ > timeout_) {
        return HttpsError{HttpsErrorKind::timeout, "no answer within " + seconds_text(timeout_.count()) + " seconds"};
      }
      api_.multi_poll(multi_, nullptr, 0, 100, nullptr);
    }
  }

  // True once a TLS connection is up; before that the connect time-out governs.
  bool connected() {
    if (connected_) return true;
    curl_off_t t = 0;
    if (api_.easy_getinfo(easy_, CURLINFO_APPCONNECT_TIME_T, &t) == CURLE_OK && t > 0) {
      connected_ = true;
      last_progress_ = Clock::now();
    }
    return connected_;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<CurlResponse*>(self_ptr);
    std::size_t n = size * count;
    std::string_view line(data, n);
    self->last_progress_ = Clock::now();
    if (starts_with_ci(line, "HTTP/")) {
      // A new response (after an interim one or a redirect): its own headers start here.
      self->content_length_.reset();
      self->has_location_ = false;
      self->response_code_ = 0;
      std::size_t space = line.find(' ');
      if (space != std::string_view::npos) {
        std::string_view code = line.substr(space + 1, 3);
        if (code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
          self->response_code_ = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
      }
    } else if (starts_with_ci(line, "content-length:")) {
      self->content_length_ = std::string(trim(line.substr(15)));
    } else if (starts_with_ci(line, "location:")) {
      self->has_location_ = !trim(line.substr(9)).empty();
    } else if (trim(line).empty()) {
      int code = self->response_code_;
      bool interim = code >= 100 && code < 200;
      bool followed = code >= 300 && code < 400 && self->has_location_;  // libcurl follows it
      if (!interim && !followed) {
        self->status_ = code;
        self->headers_done_ = true;
      }
    }
    return n;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<CurlResponse*>(self_ptr);
    std::size_t n = size * count;
    // The body of an error status is never read; a caller slower than the network holds
    // the transfer back rather than letting it fill memory.
    if (self->status_ < 200 || self->status_ > 299) return 0;
    // Nothing of the body is taken in before the caller first reads, so a response
    // refused on its headers is refused unread.
    if (!self->body_wanted_ || self->pending() >= kHighWater) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->last_progress_ = Clock::now();
    self->held_.append(data, n);
    return n;
  }

  const Curl& api_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE];
  std::chrono::duration<double> timeout_;
  Clock::time_point last_progress_;
  bool connected_ = false;
  bool headers_done_ = false;
  bool paused_ = false;
  bool body_wanted_ = false;
  bool finished_ = false;
  std::optional<HttpsError> finish_error_;
  int status_ = 0;
  int response_code_ = 0;
  bool has_location_ = false;
  std::optional<std::string> content_length_;
  std::string held_;
  std::size_t held_pos_ = 0;
};

}  // namespace

HttpsOpened https_get(const HttpsRequest& request) {
  HttpsOpened out;
  if (!starts_with_ci(request.url, "https://")) {
    out.error = HttpsError{HttpsErrorKind::bad_address, "not an https address"};
    return out;
  }
  const Curl* api = curl();
  if (!api) {
    out.error = HttpsError{HttpsErrorKind::other, "libcurl could not be loaded"};
    return out;
  }
  auto response = std::make_unique<CurlResponse>(*api, request);
  if (auto error = response->open(request)) {
    out.error = *error;
    return out;
  }
  out.response = std::move(response);
  return out;
}

}  // namespace vellora::platform
