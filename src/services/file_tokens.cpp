/*
 * Implements the token registry. issue draws a random hex token before it takes the lock, drops
 * expired entries and stores path, mode and issue time. resolve rejects malformed tokens without
 * locking, then checks existence, expiry and mode in that order.
 */
#include "services/file_tokens.h"

#include "platform/crypto.h"

namespace tav {
namespace {

AppError token_error(const char* message) { return AppError{ErrorCode::E_TOKEN, message, false, {}}; }

// One shared error that entries_.lock yields instead of a guard when the lock is unusable; it is
// marked retryable.
const AppError& busy() {
  static const AppError e{ErrorCode::E_BUSY, "Sổ token đang bận", true, {}};
  return e;
}

bool well_formed(std::string_view token) {
  // Length must be exactly 48 and every character hex; after a bad character ok stays false for
  // the rest of the scan.
  bool ok = token.size() == 48;
  for (char c : token)
    ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
  return ok;
}

}  // namespace

FileTokenRegistry::FileTokenRegistry(Clock clock) : clock_(std::move(clock)) {}

bool FileTokenRegistry::expired(const Entry& entry) const {
  // Whole elapsed seconds: 599 is alive, 600 is expired.
  return std::chrono::duration_cast<std::chrono::seconds>(clock_() - entry.issued) >= kLifetime;
}

Result<std::string> FileTokenRegistry::issue(platform::Path path, TokenMode mode) {
  TAV_ASSIGN(std::string token, platform::random_hex(24));
  TAV_ASSIGN(auto map, entries_.lock(busy()));
  std::erase_if(*map, [&](const auto& item) { return expired(item.second); });
  // A repeated token replaces the earlier entry rather than failing.
  map->insert_or_assign(token, Entry{std::move(path), mode, clock_()});
  return token;
}

Result<platform::Path> FileTokenRegistry::resolve(std::string_view token, TokenMode mode) {
  if (!well_formed(token)) return fail(token_error("Token tệp không hợp lệ"));
  TAV_ASSIGN(auto map, entries_.lock(busy()));
  auto it = map->find(token);
  if (it == map->end()) return fail(token_error("Token tệp không tồn tại hoặc đã dùng"));
  // An expired entry is erased here even for read tokens, and expiry is reported before a mode
  // mismatch.
  if (expired(it->second)) {
    map->erase(it);
    return fail(token_error("Token tệp đã hết hạn, hãy chọn lại tệp"));
  }
  // A wrong mode leaves the entry in place, so the same token still works with the right mode.
  if (it->second.mode != mode) return fail(token_error("Token tệp sai loại thao tác"));
  // Copied before the erase below, which would invalidate it.
  platform::Path path = it->second.path;
  if (mode == TokenMode::write) map->erase(it);
  return path;
}

}  // namespace tav
