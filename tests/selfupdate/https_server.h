// A small HTTPS server on loopback for tests, on OpenSSL's SSL API: a certificate
// authority of its own (which the client is told to trust for the test only), scripted
// replies per path, stalls and dropped connections, and a record of every request.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vellora::selfupdate::testing {

// One certificate authority, and server certificates it signs.
class TestCa {
 public:
  TestCa() : key_(EVP_EC_gen("P-256")), cert_(make_cert(key_, "Vellora Test CA", nullptr, key_, "")) {}
  ~TestCa() {
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  // Writes the authority's certificate as PEM to `path`.
  void write_pem(const std::filesystem::path& path) const {
    BIO* bio = BIO_new_file(path.string().c_str(), "w");
    PEM_write_bio_X509(bio, cert_);
    BIO_free(bio);
  }

  // A fresh key and a certificate for the subject alternative names `sans`
  // (for example "DNS:localhost,IP:127.0.0.1"), signed by this authority.
  std::pair<EVP_PKEY*, X509*> issue(const std::string& sans) const {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    return {key, make_cert(key, "vellora test server", cert_, key_, sans)};
  }

 private:
  static void add_ext(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("bad extension " + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }

  static X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, const std::string& sans) {
    static std::atomic<long> serial{1};
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    add_ext(cert, &ctx, NID_subject_key_identifier, "hash");
    if (!issuer) {
      add_ext(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE");
      add_ext(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      add_ext(cert, &ctx, NID_authority_key_identifier, "keyid:always");
      add_ext(cert, &ctx, NID_basic_constraints, "CA:FALSE");
      add_ext(cert, &ctx, NID_key_usage, "critical,digitalSignature");
      add_ext(cert, &ctx, NID_ext_key_usage, "serverAuth");
      add_ext(cert, &ctx, NID_subject_alt_name, sans);
    }
    X509_sign(cert, issuer_key, EVP_sha256());
    return cert;
  }

  EVP_PKEY* key_;
  X509* cert_;
};

// How the server answers one path.
struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides the ones below
  bool declare_length = true;  // Content-Length of the body; otherwise the body ends with the connection
  std::string declared;        // a Content-Length to declare instead of the body's own
  enum class Then {
    finish,              // send everything and close cleanly
    stall_before_reply,  // read the request, answer nothing
    stall_after_bytes,   // send the headers and `cut_at` body bytes, then wait
    drop_after_bytes,    // send the headers and `cut_at` body bytes, then close abruptly
    drop_before_reply,   // read the request and close
  } then = Then::finish;
  std::size_t cut_at = 0;
};

// A request as the server saw it.
struct SeenRequest {
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};

class TestHttpsServer {
 public:
  // Serves with a certificate for `sans` from `ca`.
  TestHttpsServer(const TestCa& ca, const std::string& sans = "DNS:localhost,IP:127.0.0.1") {
    // A client that hangs up mid-handshake must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    auto [key, cert] = ca.issue(sans);
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, cert);
    SSL_CTX_use_PrivateKey(ctx_, key);
    X509_free(cert);
    EVP_PKEY_free(key);

    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0)
      throw std::runtime_error("cannot listen on loopback");
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~TestHttpsServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    acceptor_.join();
    for (auto& t : workers_) t.join();
    ::close(listener_);
    SSL_CTX_free(ctx_);
  }

  // The address of `path` on this server, by IP or by the name localhost.
  std::string url(const std::string& path, bool by_name = false) const {
    return std::string("https://") + (by_name ? "localhost" : "127.0.0.1") + ":" + std::to_string(port_) + path;
  }

  void route(const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(reply);
  }

  std::vector<SeenRequest> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void accept_loop() {
    while (true) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
      }
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  bool write_all(SSL* ssl, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      int n =
          SSL_write(ssl, bytes.data() + sent, static_cast<int>(std::min<std::size_t>(bytes.size() - sent, 1 << 16)));
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  void wait_for_stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return stopping_; });
  }

  void serve(int fd) {
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    bool clean = false;
    if (SSL_accept(ssl) == 1) clean = handle(ssl);
    if (clean) SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
  }

  // Answers one request; true when the connection may be closed cleanly.
  bool handle(SSL* ssl) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return false;
      head.append(buffer, static_cast<std::size_t>(n));
      if (head.size() > 65536) return false;
    }
    SeenRequest request;
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    std::size_t a = first.find(' '), b = first.rfind(' ');
    request.path = first.substr(a + 1, b - a - 1);
    std::size_t pos = line_end + 2;
    while (true) {
      std::size_t end = head.find("\r\n", pos);
      if (end == pos || end == std::string::npos) break;
      std::string line = head.substr(pos, end - pos);
      std::size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t v = line.find_first_not_of(' ', colon + 1);
      request.headers[name] = v == std::string::npos ? "" : line.substr(v);
      pos = end + 2;
    }
    Reply reply;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(request);
      auto it = routes_.find(request.path);
      if (it == routes_.end()) {
        reply.status = 404;
        reply.body = "not found";
      } else {
        reply = it->second;
      }
    }
    if (reply.then == Reply::Then::stall_before_reply) {
      wait_for_stop();
      return false;
    }
    if (reply.then == Reply::Then::drop_before_reply) return false;

    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\nConnection: close\r\n";
    for (auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    if (!reply.declared.empty())
      out += "Content-Length: " + reply.declared + "\r\n";
    else if (reply.declare_length)
      out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "\r\n";
    bool cut = reply.then == Reply::Then::stall_after_bytes || reply.then == Reply::Then::drop_after_bytes;
    out += cut ? reply.body.substr(0, reply.cut_at) : reply.body;
    if (!write_all(ssl, out)) return false;
    if (reply.then == Reply::Then::stall_after_bytes) {
      wait_for_stop();
      return false;
    }
    return reply.then == Reply::Then::finish;
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::map<std::string, Reply> routes_;
  std::vector<SeenRequest> seen_;
};

}  // namespace vellora::selfupdate::testing
