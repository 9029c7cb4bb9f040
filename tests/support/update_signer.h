// The makers' update key pair, made here from a fixed seed, and manifests signed with it: for
// the update tests and the walks' release server.
#pragma once

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tav::testing {

class UpdateSigner {
 public:
  UpdateSigner();

  std::string key() const;  // the 32 bytes of the public key
  std::string key_hex() const;
  // Ed25519 signature of `message`, base64url without padding.
  std::string sign(const std::string& message) const;
  // Signs the control members and every artifact of `m` as they stand.
  nlohmann::json signed_manifest(nlohmann::json m) const;

 private:
  unsigned char pk_[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk_[crypto_sign_SECRETKEYBYTES];
};

// A manifest artifact serving `body` from `url`, with its hash and size (signed by signed_manifest).
nlohmann::json artifact(const std::string& url, const std::string& body);

}  // namespace tav::testing
