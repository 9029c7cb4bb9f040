#include "platform/crypto.h"

#include <cpuid.h>
#include <immintrin.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tav::platform {
namespace {

bool ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// SHA-256 on the processor's SHA extensions hashes several times faster
// than the portable code, which matters for the checksum of every save of a
// big lesson. Processors without them use libsodium.
bool has_sha_extensions() {
  static const bool has = [] {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1)) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
  }();
  return has;
}

constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Runs the compression function over `blocks` 64-byte blocks.
__attribute__((target("sha,sse4.1"))) void compress_blocks(std::uint32_t h[8], const unsigned char* data,
                                                            std::size_t blocks) {
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The instructions keep the state as the halves ABEF and CDGH.
  __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
  __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
  __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
  for (; blocks > 0; --blocks, data += 64) {
    __m128i abef_in = abef, cdgh_in = cdgh;
    __m128i w[4];  // the last sixteen message words, four per vector
    for (int group = 0; group < 16; ++group) {
      __m128i& words = w[group % 4];
      if (group < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byte_swap);
      } else {
        // w[t] = s1(w[t-2]) + w[t-7] + s0(w[t-15]) + w[t-16], four at a time.
        const __m128i& prev = w[(group + 3) % 4];
        __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(group + 1) % 4]),
                                    _mm_alignr_epi8(prev, w[(group + 2) % 4], 4));
        words = _mm_sha256msg2_epu32(sum, prev);
      }
      __m128i k = _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(k, 0x0E));
      // Two rounds each: the halves trade places twice, so they end where they began.
    }
    abef = _mm_add_epi32(abef, abef_in);
    cdgh = _mm_add_epi32(cdgh, cdgh_in);
  }
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// The hasher's state when the extensions are used.
struct ShaState {
  std::uint32_t h[8];
  std::uint64_t length;  // bytes fed so far
  unsigned char pending[64];
};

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
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

Result<std::string> random_hex(std::size_t n) {
  TAV_ASSIGN(std::string raw, random_bytes(n));
  return to_hex(raw);
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha.hex();
}

Sha256::Sha256() : extensions_(has_sha_extensions()) {
  static_assert(sizeof(crypto_hash_sha256_state) <= sizeof state_ && sizeof(ShaState) <= sizeof state_);
  if (!extensions_) {
    ready();
    crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(state_));
    return;
  }
  auto* s = reinterpret_cast<ShaState*>(state_);
  constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(s->h, kInitial, sizeof kInitial);
  s->length = 0;
}

void Sha256::update(std::string_view bytes) {
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (!extensions_) {
    crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(state_), data, bytes.size());
    return;
  }
  auto* s = reinterpret_cast<ShaState*>(state_);
  std::size_t n = bytes.size(), held = s->length % 64;
  s->length += n;
  if (held > 0) {
    std::size_t take = std::min(n, 64 - held);
    std::memcpy(s->pending + held, data, take);
    data += take;
    n -= take;
    if (held + take < 64) return;
    compress_blocks(s->h, s->pending, 1);
  }
  compress_blocks(s->h, data, n / 64);
  std::memcpy(s->pending, data + n / 64 * 64, n % 64);
}

std::string Sha256::hex() {
  unsigned char digest[32];
  if (!extensions_) {
    crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(state_), digest);
  } else {
    auto* s = reinterpret_cast<ShaState*>(state_);
    // 0x80, zeros up to 56 bytes modulo 64, then the length in bits, big-endian.
    std::uint64_t bits = s->length * 8;
    unsigned char tail[72] = {0x80};
    std::size_t pad = (s->length % 64 < 56 ? 56 : 120) - s->length % 64;
    for (int i = 0; i < 8; ++i) tail[pad + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    update(std::string_view(reinterpret_cast<const char*>(tail), pad + 8));
    for (int i = 0; i < 32; ++i) digest[i] = static_cast<unsigned char>(s->h[i / 4] >> (24 - 8 * (i % 4)));
  }
  return to_hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

bool equal_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace tav::platform
