#include "selfupdate/crypto.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/files.h"
#include "text/digest.h"

namespace vellora::selfupdate {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> hex_to_bytes(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

bool ed25519_verify(std::string_view message, std::string_view signature, const std::vector<std::uint8_t>& public_key) {
  if (signature.size() != 64 || public_key.size() != 32) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  // Ed25519 hashes internally: no digest is named, and the message goes in one call.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  int r = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                           reinterpret_cast<const unsigned char*>(message.data()), message.size());
  return r == 1;
}

std::optional<std::string> sha256_hex_of_file(const std::string& path, std::size_t block_size) {
  std::ifstream in(platform::to_path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> block(block_size == 0 ? 1 : block_size);
  Sha256 h;
  while (true) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    std::streamsize got = in.gcount();
    if (got > 0 && !h.update(block.data(), static_cast<std::size_t>(got))) return std::nullopt;
    if (in.eof()) break;
    if (!in) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return h.hex_digest();
}

}  // namespace vellora::selfupdate
