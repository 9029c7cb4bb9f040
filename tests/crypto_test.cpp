// SHA-256 against published test vectors, whole and fed in uneven pieces.
#include "platform/crypto.h"

#include <gtest/gtest.h>

namespace tav::platform {
namespace {

struct Vector {
  std::string input;
  const char* hex;
};

std::vector<Vector> vectors() {
  return {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

TEST(Sha256, MatchesTheStandardVectorsWholeAndInPieces) {
  for (const Vector& v : vectors()) {
    EXPECT_EQ(sha256_hex(v.input), v.hex) << v.input.size();
    // Pieces of 1, 2, 3, … bytes cross every block boundary somewhere.
    Sha256 sha;
    std::size_t at = 0;
    for (std::size_t len = 1; at < v.input.size(); ++len) {
      sha.update(std::string_view(v.input).substr(at, len));
      at += len;
    }
    EXPECT_EQ(sha.hex(), v.hex) << v.input.size();
  }
}

}  // namespace
}  // namespace tav::platform
