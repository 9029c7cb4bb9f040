#include "support/update_signer.h"

#include <cstdlib>

#include "platform/crypto.h"
#include "services/update_manifest.h"

namespace tav::testing {

using nlohmann::json;

UpdateSigner::UpdateSigner() {
  unsigned char seed[crypto_sign_SEEDBYTES];
  for (unsigned i = 0; i < sizeof(seed); ++i) seed[i] = static_cast<unsigned char>(i * 7 + 1);
  if (sodium_init() < 0) std::abort();
  crypto_sign_seed_keypair(pk_, sk_, seed);
}

std::string UpdateSigner::key() const { return std::string(reinterpret_cast<const char*>(pk_), sizeof(pk_)); }

std::string UpdateSigner::key_hex() const { return platform::to_hex(key()); }

std::string UpdateSigner::sign(const std::string& message) const {
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk_);
  char b64[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(b64, sizeof(b64), sig, sizeof(sig), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return b64;
}

json UpdateSigner::signed_manifest(json m) const {
  if (m.contains("platforms"))
    for (auto& [platform, art] : m["platforms"].items()) art["signature"] = "";
  auto parsed = update::parse_manifest(m.dump());
  if (!parsed) std::abort();
  if (m.contains("platforms"))
    for (auto& [platform, art] : m["platforms"].items())
      art["signature"] = sign(update::artifact_signing_message(m["version"].get<std::string>(), platform,
                                                               parsed->platforms.at(platform)));
  if (auto message = update::control_signing_message(*parsed)) m["controlSignature"] = sign(*message);
  return m;
}

json artifact(const std::string& url, const std::string& body) {
  return json{{"url", url}, {"sha256", platform::sha256_hex(body)}, {"sizeBytes", body.size()}};
}

}  // namespace tav::testing
