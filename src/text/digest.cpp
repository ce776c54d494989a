#include "text/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace vellora {

namespace {

std::string to_hex(const unsigned char* md, unsigned int len) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(HEX[md[i] >> 4]);
    out.push_back(HEX[md[i] & 0xF]);
  }
  return out;
}

// Sets OpenSSL up, once, without reading its configuration file: the digests need nothing
// from it, and reading it would add some 0.6 MB to every process.
void set_up_openssl() {
  static const bool done = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  (void)done;
}

// The digest of `kind` over the bytes in hexadecimal.
std::string one_shot_hex(std::string_view bytes, const EVP_MD* kind, const char* failure) {
  set_up_openssl();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, kind, nullptr) != 1) {
    throw std::runtime_error(failure);
  }
  return to_hex(md, len);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) { return one_shot_hex(bytes, EVP_sha256(), "SHA-256 failed"); }

std::string sha1_hex(std::string_view bytes) { return one_shot_hex(bytes, EVP_sha1(), "SHA-1 failed"); }

Sha256::Sha256() : ctx_((set_up_openssl(), EVP_MD_CTX_new())), ok_(false) {
  if (ctx_) ok_ = EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

bool Sha256::update(const void* data, std::size_t size) {
  if (ok_ && size > 0) ok_ = EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size) == 1;
  return ok_;
}

std::optional<std::string> Sha256::hex_digest() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  bool ok = ok_ && EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), md, &len) == 1;
  ok_ = false;
  if (!ok) return std::nullopt;
  return to_hex(md, len);
}

}  // namespace vellora
