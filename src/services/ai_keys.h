// The user's own provider keys: how a typed key is checked before it goes
// into the keychain, when a stored key may be used, how a key is shown
// (masked), and the key and consent operations behind their commands. A key
// leaves this module only towards the keychain or, from the AI proxy, inside
// the request to its provider.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "platform/secrets.h"
#include "services/index_db.h"

namespace tav::ai_keys {

// The key without white space at either end. It must then be 8–512 bytes and
// hold no white space and no control character anywhere (a NUL would cut
// the keychain's C string and store another key than the one shown); else
// E_INPUT "Khoá API không hợp lệ".
Result<std::string> check_new_key(std::string_view key);

// A stored key may go into a request header only when it is not empty and
// holds no white space and no control character.
bool usable(std::string_view stored);

// "****" for fewer than 5 characters, else "****" and the last 4 characters.
std::string mask(std::string_view secret);

struct KeyStatus {
  std::string provider;
  bool present = false;
  std::optional<std::string> masked;
};
nlohmann::ordered_json to_json(const KeyStatus& s);

// Key checked first, then the provider, then stored.
Result<KeyStatus> set_key(platform::SecretStore& store, std::string_view provider,
                          std::string_view key);
Result<KeyStatus> key_status(platform::SecretStore& store, std::string_view provider);
// Removing a key that is not stored succeeds.
Status delete_key(platform::SecretStore& store, std::string_view provider);

// Consent to send selections to a cloud provider: the "ai.cloud_consent" row,
// granted only when it is exactly "granted".
Result<bool> consent_granted(IndexDb& db);
Status set_consent(IndexDb& db, bool granted, std::int64_t now);

}  // namespace tav::ai_keys
