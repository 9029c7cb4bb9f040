/*
 * Checks, masks, stores and removes a user's provider keys in a platform SecretStore, under the
 * account that byok_account derives from the provider name. It also keeps the cloud-consent flag
 * as a key-value row in IndexDb. One character rule, `clean`, is applied both before a key is
 * stored and before a stored key is used.
 */
#include "services/ai_keys.h"

#include "services/text.h"

namespace tav::ai_keys {
namespace {

constexpr std::string_view kConsentKey = "ai.cloud_consent";
constexpr std::size_t kMinKeyBytes = 8;
constexpr std::size_t kMaxKeyBytes = 512;

// Covers C0 controls, DEL and the C1 range. It is tested on decoded code points, so a C1 character
// written as two UTF-8 bytes is caught too.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// No white space and no control character anywhere.
bool clean(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    char32_t c = text::next_code_point(s, pos);
    if (text::is_space(c) || is_control(c)) return false;
  }
  return true;
}

}  // namespace

Result<std::string> check_new_key(std::string_view key) {
  std::string_view trimmed = text::trim(key);
  // The byte limits apply after trimming, so 500 key bytes with 100 spaces around them still pass.
  if (trimmed.size() < kMinKeyBytes || trimmed.size() > kMaxKeyBytes || !clean(trimmed))
    return fail(AppError::input("Khoá API không hợp lệ"));
  return std::string(trimmed);
}

// Unlike check_new_key, this neither trims nor tests length, so a space at either end makes a
// stored key unusable.
bool usable(std::string_view stored) { return !stored.empty() && clean(stored); }

std::string mask(std::string_view secret) {
  // Counts code points, not bytes, so the last four characters stay whole: "sk-abcdef12" has 11,
  // so 7 are skipped and the result is "****ef12".
  std::size_t count = text::char_count(secret);
  if (count < 5) return "****";
  std::size_t pos = 0;
  for (std::size_t skipped = 0; skipped < count - 4; ++skipped) text::next_code_point(secret, pos);
  return "****" + std::string(secret.substr(pos));
}

nlohmann::ordered_json to_json(const KeyStatus& s) {
  nlohmann::ordered_json out;
  out["provider"] = s.provider;
  out["present"] = s.present;
  out["masked"] = s.masked ? nlohmann::ordered_json(*s.masked) : nlohmann::ordered_json();
  return out;
}

Result<KeyStatus> set_key(platform::SecretStore& store, std::string_view provider,
                          std::string_view key) {
  TAV_ASSIGN(std::string trimmed, check_new_key(key));
  TAV_ASSIGN(std::string account, platform::byok_account(provider));
  TAV_TRY(store.set(account, trimmed));
  return KeyStatus{std::string(provider), true, mask(trimmed)};
}

Result<KeyStatus> key_status(platform::SecretStore& store, std::string_view provider) {
  TAV_ASSIGN(std::string account, platform::byok_account(provider));
  TAV_ASSIGN(auto stored, store.get(account));
  KeyStatus status{std::string(provider), stored.has_value(), std::nullopt};
  if (stored) status.masked = mask(*stored);
  return status;
}

Status delete_key(platform::SecretStore& store, std::string_view provider) {
  TAV_ASSIGN(std::string account, platform::byok_account(provider));
  return store.remove(account);
}

Result<bool> consent_granted(IndexDb& db) {
  TAV_ASSIGN(auto value, db.kv_get(kConsentKey));
  // An absent row compares unequal to "granted", so no row means no consent.
  return value == "granted";
}

Status set_consent(IndexDb& db, bool granted, std::int64_t now) {
  return db.kv_set(kConsentKey, granted ? "granted" : "revoked", now);
}

}  // namespace tav::ai_keys
