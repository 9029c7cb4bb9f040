#include "services/ai_quota.h"

#include <charconv>
#include <limits>

#include "services/text.h"

namespace tav {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kWindowMs = 60'000;
constexpr std::size_t kBannerChars = 280;

constexpr std::string_view kDayKey = "ai.quota.day_utc";
constexpr std::string_view kCountKey = "ai.quota.count_today";
constexpr std::string_view kSwitchKey = "remote.flag.ai_enabled";
constexpr std::string_view kMinVersionKey = "remote.min_supported_version";
constexpr std::string_view kBannerKey = "remote.maintenance_banner";

std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t day_of(std::int64_t now_ms) {
  return now_ms / kDayMs - (now_ms % kDayMs < 0 ? 1 : 0);
}

// A signed decimal with an optional '+' or '-' and nothing around it.
std::optional<std::int64_t> parse_i64(std::string_view s) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  }
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

AppError quota_error(std::string message, std::string_view reason) {
  return AppError{ErrorCode::E_QUOTA, std::move(message), false, {}}
      .with_num("httpStatus", 429)
      .with_str("reason", reason);
}

const AppError& limiter_busy() {
  static const AppError e{ErrorCode::E_BUSY, "Bộ đếm AI đang bận", true, {}};
  return e;
}

// Drops the instants a full minute old or older.
void prune(std::deque<std::int64_t>& window, std::int64_t now_ms) {
  while (!window.empty() && sat_sub(now_ms, window.front()) > kWindowMs - 1) window.pop_front();
}

// A stored remote text, or nothing when missing or blank.
Result<std::optional<std::string>> remote_text(IndexDb& db, std::string_view key) {
  TAV_ASSIGN(auto value, db.kv_get(key));
  if (!value || text::trim(*value).empty()) return std::optional<std::string>();
  return value;
}

// The parts of the status that come from the database.
Status fill_remote(IndexDb& db, AiQuotaStatus& s) {
  TAV_ASSIGN(s.min_supported_version, remote_text(db, kMinVersionKey));
  TAV_ASSIGN(s.maintenance_banner, remote_text(db, kBannerKey));
  return {};
}

// Stores the trimmed text (cut to `max_chars`) or removes the row when blank.
Status store_text(IndexDb& db, std::string_view key, const std::optional<std::string>& value,
                  std::size_t max_chars, std::int64_t now_ms) {
  std::string_view trimmed = value ? text::trim(*value) : std::string_view();
  if (trimmed.empty()) return db.kv_remove(key);
  return db.kv_set(key, text::cut_chars(trimmed, max_chars), now_ms);
}

}  // namespace

nlohmann::ordered_json to_json(const AiQuotaStatus& s) {
  auto opt = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
  };
  nlohmann::ordered_json out;
  out["usedToday"] = s.used_today;
  out["dailyLimit"] = s.daily_limit;
  out["rpmUsed"] = s.rpm_used;
  out["rpmLimit"] = s.rpm_limit;
  out["aiEnabled"] = s.ai_enabled;
  out["dayUtc"] = s.day_utc;
  out["minSupportedVersion"] = opt(s.min_supported_version);
  out["maintenanceBanner"] = opt(s.maintenance_banner);
  return out;
}

Result<std::int64_t> read_daily_count(IndexDb& db, std::int64_t day) {
  TAV_ASSIGN(auto stored_day, db.kv_get(kDayKey));
  if (!stored_day || parse_i64(*stored_day) != day) return 0;
  TAV_ASSIGN(auto count, db.kv_get(kCountKey));
  std::optional<std::int64_t> n = count ? parse_i64(*count) : std::nullopt;
  return n && *n > 0 ? *n : 0;
}

Result<bool> is_ai_enabled(IndexDb& db) {
  TAV_ASSIGN(auto value, db.kv_get(kSwitchKey));
  if (!value) return true;
  std::string v(text::trim(*value));
  for (char& c : v)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return v != "false" && v != "off" && v != "0";
}

Result<AiQuotaStatus> AiRateLimiter::check_and_consume(IndexDb& db, std::int64_t now_ms) {
  TAV_ASSIGN(bool enabled, is_ai_enabled(db));
  if (!enabled)
    return fail(quota_error("Tính năng AI đang tạm dừng từ cấu hình hệ thống để bảo trì.",
                            "kill_switch"));
  std::int64_t day = day_of(now_ms);
  TAV_ASSIGN(std::int64_t used, read_daily_count(db, day));
  if (used >= kAiDailyLimit)
    return fail(quota_error("Đã đạt giới hạn " + std::to_string(kAiDailyLimit) +
                                " lượt AI trong ngày. Hạn mức sẽ tự đặt lại sang ngày mới.",
                            "daily_quota")
                    .with_num("usedToday", static_cast<double>(used))
                    .with_num("dailyLimit", static_cast<double>(kAiDailyLimit)));

  AiQuotaStatus status{.day_utc = day};
  {
    TAV_ASSIGN(auto window, window_.lock(limiter_busy()));
    prune(*window, now_ms);
    if (static_cast<std::int64_t>(window->size()) >= kAiPerMinuteLimit) {
      std::int64_t wait = sat_sub(sat_add(window->front(), kWindowMs), now_ms);
      std::int64_t after = wait <= 1000 ? 1 : wait / 1000 + (wait % 1000 != 0);
      return fail(quota_error("Gửi yêu cầu AI quá nhanh (tối đa " +
                                  std::to_string(kAiPerMinuteLimit) +
                                  " lượt/phút). Hãy thử lại sau " + std::to_string(after) +
                                  " giây.",
                              "rate_limit")
                      .with_num("retryAfterSec", static_cast<double>(after))
                      .with_num("rpmLimit", static_cast<double>(kAiPerMinuteLimit)));
    }
    window->push_back(now_ms);
    status.rpm_used = static_cast<std::int64_t>(window->size());
  }
  // Both rows at once: a failure between them would carry the old day's
  // count into the new day.
  std::string day_text = std::to_string(day), count_text = std::to_string(used + 1);
  TAV_TRY(db.kv_set_all({{kDayKey, day_text}, {kCountKey, count_text}}, now_ms));
  status.used_today = used + 1;
  TAV_TRY(fill_remote(db, status));
  return status;
}

Result<AiQuotaStatus> AiRateLimiter::status(IndexDb& db, std::int64_t now_ms) {
  AiQuotaStatus status{.day_utc = day_of(now_ms)};
  TAV_ASSIGN(status.used_today, read_daily_count(db, status.day_utc));
  TAV_ASSIGN(status.ai_enabled, is_ai_enabled(db));
  TAV_TRY(fill_remote(db, status));
  TAV_ASSIGN(auto window, window_.lock(limiter_busy()));
  prune(*window, now_ms);
  status.rpm_used = static_cast<std::int64_t>(window->size());
  return status;
}

Status apply_remote_flags(IndexDb& db, const std::map<std::string, bool>& feature_flags,
                          const std::optional<std::string>& min_supported_version,
                          const std::optional<std::string>& maintenance_banner,
                          std::int64_t now_ms) {
  auto flag = feature_flags.find("ai_enabled");
  if (flag == feature_flags.end()) flag = feature_flags.find("aiEnabled");
  if (flag == feature_flags.end()) {
    TAV_TRY(db.kv_remove(kSwitchKey));
  } else {
    TAV_TRY(db.kv_set(kSwitchKey, flag->second ? "true" : "false", now_ms));
  }
  TAV_TRY(store_text(db, kMinVersionKey, min_supported_version, SIZE_MAX, now_ms));
  return store_text(db, kBannerKey, maintenance_banner, kBannerChars, now_ms);
}

}  // namespace tav
