// Secure random bytes, SHA-256 and hex text, over libsodium (SHA-256 on the
// processor's SHA extensions where it has them).
#pragma once

#include <string>
#include <string_view>

#include "error.h"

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
// SHA-256 fed in pieces, for content too large to hold at once. Uses the
// processor's SHA extensions when it has them, libsodium otherwise.
class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  // Lower-case hex of everything fed so far; the hasher is spent afterwards.
  std::string hex();

 private:
  alignas(16) unsigned char state_[128];  // either implementation's state
  bool extensions_;
};

// Compares in time independent of where the texts differ.
bool equal_constant_time(std::string_view a, std::string_view b);

}  // namespace tav::platform
