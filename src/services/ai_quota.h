// The AI usage allowance: at most 12 requests in any rolling minute (kept in
// memory only) and 200 per UTC day (counted in the index's app_kv rows), and
// the remote switch that can pause the AI feature, with the other remote
// flags the verified update manifest brings. Every operation here runs while
// the caller holds the database lock, so the daily count is read and
// written by one request at a time; the limiter's own lock guards only the
// minute window and is never held while the database is written.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "error.h"
#include "services/index_db.h"
#include "sync.h"

namespace tav {

inline constexpr std::int64_t kAiDailyLimit = 200;
inline constexpr std::int64_t kAiPerMinuteLimit = 12;

struct AiQuotaStatus {
  std::int64_t used_today = 0;
  std::int64_t daily_limit = kAiDailyLimit;
  std::int64_t rpm_used = 0;
  std::int64_t rpm_limit = kAiPerMinuteLimit;
  bool ai_enabled = true;
  std::int64_t day_utc = 0;
  std::optional<std::string> min_supported_version;
  std::optional<std::string> maintenance_banner;
};
nlohmann::ordered_json to_json(const AiQuotaStatus& s);

class AiRateLimiter {
 public:
  // Counts one request at `now_ms`, or refuses it with E_QUOTA (detail reason
  // "kill_switch", "daily_quota" or "rate_limit") counting nothing.
  Result<AiQuotaStatus> check_and_consume(IndexDb& db, std::int64_t now_ms);
  // The allowance as it stands; counts nothing.
  Result<AiQuotaStatus> status(IndexDb& db, std::int64_t now_ms);

 private:
  PoisonLock<std::deque<std::int64_t>> window_;  // request instants, oldest first
};

// Requests counted on UTC day `day` (0 when the stored day is another one or
// a stored value does not parse; never negative).
Result<std::int64_t> read_daily_count(IndexDb& db, std::int64_t day);
// Off only when the stored switch, trimmed and lower-cased, is "false", "off" or "0".
Result<bool> is_ai_enabled(IndexDb& db);
// Stores the manifest's flags: the AI switch ("ai_enabled", else "aiEnabled";
// neither removes it), the minimum supported version and the maintenance
// banner (first 280 characters); a blank or absent text removes its row. The
// first database failure is returned and the later rows are left alone.
Status apply_remote_flags(IndexDb& db, const std::map<std::string, bool>& feature_flags,
                          const std::optional<std::string>& min_supported_version,
                          const std::optional<std::string>& maintenance_banner,
                          std::int64_t now_ms);

}  // namespace tav
