// SHA-256: the hasher (on the processor's SHA extensions where present)
// against published vectors and against libsodium's one-shot digest.
#include <gtest/gtest.h>
#include <sodium.h>

#include <random>

#include "platform/crypto.h"

namespace tav {
namespace {

std::string libsodium_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return platform::to_hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

TEST(Sha256, PublishedVectors) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::sha256_hex(c.input), c.digest) << c.input.size() << " bytes";
}

// Lengths around the block and padding boundaries, fed whole and in pieces
// that split blocks at every offset.
TEST(Sha256, AgreesWithLibsodiumAcrossBlockBoundariesAndPieces) {
  std::mt19937 rng(3);
  std::string data(4096 + 77, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  for (std::size_t length : {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096 + 77}) {
    std::string_view bytes(data.data(), length);
    std::string expected = libsodium_hex(bytes);
    EXPECT_EQ(platform::sha256_hex(bytes), expected) << length;
    for (std::size_t piece : {1, 7, 63, 64, 65, 200}) {
      platform::Sha256 sha;
      for (std::size_t at = 0; at < length; at += piece) sha.update(bytes.substr(at, piece));
      EXPECT_EQ(sha.hex(), expected) << length << " bytes in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace tav
