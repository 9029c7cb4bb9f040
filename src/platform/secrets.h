// The keychain: one secret text per account name, kept by the operating
// system and never in the data directory. `SecretStore` is the interface the
// application state owns; `open_os_keyring` gives the production store over
// the Secret Service, `MemorySecretStore` a store held in memory (tests).
// Stores may be called from several command threads at once.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace tav::platform {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret of `account`, or nothing when none is stored.
  virtual Result<std::optional<std::string>> get(std::string_view account) = 0;
  // Creates or replaces the secret of `account`.
  virtual Status set(std::string_view account, std::string_view secret) = 0;
  // Removes the secret of `account`; a missing one counts as removed.
  virtual Status remove(std::string_view account) = 0;
};

// 1–64 bytes of ASCII letters, digits, '_', '-' and ':'; else E_INPUT
// "Tên mục khoá không hợp lệ".
Status validate_account(std::string_view account);
// "byok:" + provider for "openai" and "gemini"; else E_INPUT
// "Nhà cung cấp AI không được hỗ trợ".
Result<std::string> byok_account(std::string_view provider);
// The providers whose keys the keychain may hold, in the order erase visits them.
inline constexpr std::string_view kByokProviders[] = {"gemini", "openai"};

// The keychain error: E_SECRET_STORE "Không truy cập được kho khoá của hệ
// điều hành", not retryable, detail op.
AppError secret_store_error(std::string_view op);

// The system keychain over the Secret Service (libsecret): one item per
// account with the attributes service = the application identifier and
// account. Every operation checks the account first; an unreachable Secret
// Service is the keychain error with op "open".
std::unique_ptr<SecretStore> open_os_keyring();

// Secrets in a map, for tests. `fail_op` ("get", "set" or "delete") makes
// that operation answer the keychain error.
class MemorySecretStore : public SecretStore {
 public:
  Result<std::optional<std::string>> get(std::string_view account) override;
  Status set(std::string_view account, std::string_view secret) override;
  Status remove(std::string_view account) override;

  void fail_op(std::optional<std::string> op);

 private:
  Status check(std::string_view account, std::string_view op) const;

  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> secrets_;  // guarded by mutex_
  std::optional<std::string> fail_op_;                        // guarded by mutex_
};

}  // namespace tav::platform
