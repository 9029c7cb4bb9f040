// Secure random bytes, Ed25519 and Base64url (libsodium), SHA-256 (libcrypto)
// and hex text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

struct evp_md_ctx_st;  // libcrypto's EVP_MD_CTX

namespace tav::platform {

// `n` bytes from the operating system's secure source; its failure is E_IO
// "Không tạo được token ngẫu nhiên".
Result<std::string> random_bytes(std::size_t n);
// Lower-case hexadecimal digits of `bytes`.
std::string to_hex(std::string_view bytes);
// `n` random bytes as 2n lower-case hex digits.
Result<std::string> random_hex(std::size_t n);
// Lower-case hex SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);
// SHA-256 fed in pieces, for content too large to hold at once.
class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  // Lower-case hex of everything fed so far; the hasher is spent afterwards.
  std::string hex();

 private:
  struct CtxFree {
    void operator()(evp_md_ctx_st* ctx) const;
  };
  std::unique_ptr<evp_md_ctx_st, CtxFree> ctx_;
};

// Ed25519 (RFC 8032): whether `public_key` (32 bytes) is a valid point, and
// whether `signature` (64 bytes) signs `message` under it.
bool ed25519_valid_key(std::string_view public_key);
bool ed25519_verify(std::string_view signature, std::string_view message,
                    std::string_view public_key);
// Base64url without padding (a '=' is refused); none for any other text.
std::optional<std::string> base64url_decode(std::string_view text);

// Compares in time independent of where the texts differ.
bool equal_constant_time(std::string_view a, std::string_view b);

}  // namespace tav::platform
