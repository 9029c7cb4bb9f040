#include "platform/secrets.h"

#include <libsecret/secret.h>

#include "platform/app_id.h"

namespace tav::platform {

Status validate_account(std::string_view account) {
  bool ok = !account.empty() && account.size() <= 64;
  for (char c : account)
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '-' || c == ':');
  if (!ok) return fail(AppError::input("Tên mục khoá không hợp lệ"));
  return {};
}

Result<std::string> byok_account(std::string_view provider) {
  for (std::string_view known : kByokProviders)
    if (provider == known) return "byok:" + std::string(provider);
  return fail(AppError::input("Nhà cung cấp AI không được hỗ trợ"));
}

AppError secret_store_error(std::string_view op) {
  return AppError{ErrorCode::E_SECRET_STORE, "Không truy cập được kho khoá của hệ điều hành", false,
                  {}}
      .with_str("op", op);
}

namespace {

// Items are generic passwords told apart by these two attributes.
const SecretSchema kSchema = {
    "app.tavella.Tavella.Secret",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Reads are answered from what this process last read or wrote for the
// account: the items are only Tavella's, and a lookup costs several D-Bus
// round trips on every AI request. A failed operation forgets the account.
class OsKeyring : public SecretStore {
 public:
  Result<std::optional<std::string>> get(std::string_view account) override {
    TAV_TRY(validate_account(account));
    if (auto known = remembered(account)) return std::move(*known);
    TAV_ASSIGN(std::string acc, prepare(account));
    GError* err = nullptr;
    gchar* value = secret_password_lookup_sync(&kSchema, nullptr, &err, "service", kAppId.data(),
                                               "account", acc.c_str(), nullptr);
    if (err) return fail(consume(err, "get"));
    std::optional<std::string> out;
    if (value) {
      out.emplace(value);
      secret_password_free(value);
    }
    remember(acc, out);
    return out;
  }

  Status set(std::string_view account, std::string_view secret) override {
    TAV_ASSIGN(std::string acc, prepare(account));
    std::string label = "Tavella: " + acc;
    std::string value(secret);
    GError* err = nullptr;
    forget(acc);
    secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                               nullptr, &err, "service", kAppId.data(), "account", acc.c_str(),
                               nullptr);
    if (err) return fail(consume(err, "set"));
    remember(acc, std::move(value));
    return {};
  }

  Status remove(std::string_view account) override {
    TAV_ASSIGN(std::string acc, prepare(account));
    forget(acc);
    GError* err = nullptr;
    // FALSE without an error means there was nothing to remove.
    secret_password_clear_sync(&kSchema, nullptr, &err, "service", kAppId.data(), "account",
                               acc.c_str(), nullptr);
    if (err) return fail(consume(err, "delete"));
    remember(acc, std::nullopt);
    return {};
  }

 private:
  std::optional<std::optional<std::string>> remembered(std::string_view account) const {
    std::lock_guard<std::mutex> l(mutex_);
    auto it = known_.find(account);
    if (it == known_.end()) return std::nullopt;
    return it->second;
  }
  void remember(const std::string& account, std::optional<std::string> secret) {
    std::lock_guard<std::mutex> l(mutex_);
    known_.insert_or_assign(account, std::move(secret));
  }
  void forget(const std::string& account) {
    std::lock_guard<std::mutex> l(mutex_);
    if (auto it = known_.find(account); it != known_.end()) known_.erase(it);
  }

  // Checks the account and reaches the Secret Service (with a session, so an
  // absent service fails here rather than in the operation).
  static Result<std::string> prepare(std::string_view account) {
    TAV_TRY(validate_account(account));
    GError* err = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &err);
    if (!service) return fail(consume(err, "open"));
    g_object_unref(service);
    return std::string(account);
  }

  static AppError consume(GError* err, std::string_view op) {
    if (err) g_error_free(err);
    return secret_store_error(op);
  }

  mutable std::mutex mutex_;
  // What each account held when last read or written; none = no item.
  std::map<std::string, std::optional<std::string>, std::less<>> known_;  // guarded by mutex_
};

}  // namespace

std::unique_ptr<SecretStore> open_os_keyring() { return std::make_unique<OsKeyring>(); }

Status MemorySecretStore::check(std::string_view account, std::string_view op) const {
  TAV_TRY(validate_account(account));
  if (fail_op_ == op) return fail(secret_store_error(op));
  return {};
}

Result<std::optional<std::string>> MemorySecretStore::get(std::string_view account) {
  std::lock_guard<std::mutex> l(mutex_);
  TAV_TRY(check(account, "get"));
  auto it = secrets_.find(account);
  if (it == secrets_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Status MemorySecretStore::set(std::string_view account, std::string_view secret) {
  std::lock_guard<std::mutex> l(mutex_);
  TAV_TRY(check(account, "set"));
  secrets_.insert_or_assign(std::string(account), std::string(secret));
  return {};
}

Status MemorySecretStore::remove(std::string_view account) {
  std::lock_guard<std::mutex> l(mutex_);
  TAV_TRY(check(account, "delete"));
  if (auto it = secrets_.find(account); it != secrets_.end()) secrets_.erase(it);
  return {};
}

void MemorySecretStore::fail_op(std::optional<std::string> op) {
  std::lock_guard<std::mutex> l(mutex_);
  fail_op_ = std::move(op);
}

}  // namespace tav::platform
