/*
 * Random bytes, Ed25519 checks and Base64url decoding go through libsodium, with each caller first
 * checking ready(), which runs sodium_init once per process and remembers the outcome. SHA-256
 * goes through libcrypto's EVP interface, both one-shot (sha256_hex) and in pieces (Sha256),
 * sharing one digest fetched once by sha256_md. Any failure of a libcrypto call aborts the
 * process, while the libsodium-backed calls report failure through their results. Digests and
 * random bytes are turned into text by to_hex.
 */
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <cstdlib>

namespace tav::platform {
namespace {

bool ready() {
  // A function-local static is initialised exactly once, even with several threads calling; a
  // failed init stays failed for the life of the process.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

}  // namespace

Result<std::string> random_bytes(std::size_t n) {
  if (!ready())
    return fail(AppError::make(ErrorCode::E_IO, "Không tạo được token ngẫu nhiên"));
  std::string out(n, '\0');
  randombytes_buf(out.data(), n);
  return out;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first: the byte 0xA5 becomes "a5".
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

Result<std::string> random_hex(std::size_t n) {
  TAV_ASSIGN(std::string raw, random_bytes(n));
  return to_hex(raw);
}

namespace {

// The SHA-256 implementation of libcrypto, fetched once: it uses the CPU's
// SHA instructions where they exist, several times faster than a portable one
// on the gigabytes a backup hashes.
const EVP_MD* sha256_md() {
  // Fetched on first use and kept for the life of the process; a failed fetch aborts.
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (!md) std::abort();
  return md;
}

std::string digest_hex(const unsigned char* digest) {
  // 32 is the size of a SHA-256 digest.
  return to_hex(std::string_view(reinterpret_cast<const char*>(digest), 32));
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  if (EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, sha256_md(), nullptr) != 1)
    std::abort();
  return digest_hex(digest);
}

void Sha256::CtxFree::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), sha256_md(), nullptr) != 1) std::abort();
}

void Sha256::update(std::string_view bytes) {
  if (EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) != 1) std::abort();
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  if (EVP_DigestFinal_ex(ctx_.get(), digest, nullptr) != 1) std::abort();
  return digest_hex(digest);
}

bool equal_constant_time(std::string_view a, std::string_view b) {
  // Only a length mismatch returns early, so timing reveals the length but not where the contents
  // differ.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Each differing bit survives in `diff` through the OR, and every byte is visited whatever it
  // holds.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool ed25519_valid_key(std::string_view public_key) {
  return ready() && public_key.size() == crypto_sign_PUBLICKEYBYTES &&
         crypto_core_ed25519_is_valid_point(
             reinterpret_cast<const unsigned char*>(public_key.data())) == 1;
}

bool ed25519_verify(std::string_view signature, std::string_view message,
                    std::string_view public_key) {
  // The key is checked first, and a signature of the wrong length is refused without calling into
  // libsodium.
  return ed25519_valid_key(public_key) && signature.size() == crypto_sign_BYTES &&
         crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(),
                                     reinterpret_cast<const unsigned char*>(public_key.data())) == 0;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  if (!ready()) return std::nullopt;
  // Four characters decode to three bytes; the extra byte covers a partial final group. For
  // example, 22 characters give a 17-byte buffer, and the decoded length of 16 is then applied by
  // resize.
  std::string out(text.size() * 3 / 4 + 1, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

}  // namespace tav::platform
