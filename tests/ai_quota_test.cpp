// The AI allowance: the remote switch, the daily count and the per-minute
// window, and the remote flags from the update manifest.
#include "services/ai_quota.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

constexpr std::int64_t kDay = 86'400'000;
// Noon of UTC day 20000.
constexpr std::int64_t kNoon = 20000 * kDay + kDay / 2;

// Each test gets a fresh in-memory database and its own limiter_. The daily count lives in the
// database's key-value rows, while the per-minute window belongs to the limiter object. That is
// why tests that need an empty window build a new AiRateLimiter instead of reusing limiter_.
class AiQuota : public ::testing::Test {
 protected:
  void SetUp() override {
    // db_ is an optional so it can be emplaced only after open succeeds; a failed ASSERT here
    // stops the test before any body dereferences db_.
    auto opened = IndexDb::open_in_memory();
    ASSERT_TRUE(opened);
    db_.emplace(std::move(*opened));
  }
  // Absent keys come back as nullopt, which several tests compare against to prove a row was never
  // written. The outer dereference assumes the read itself succeeded.
  std::optional<std::string> kv(const char* key) { return *db_->kv_get(key); }
  // A failed ASSERT inside this void helper returns only from the helper, though the test is still
  // marked failed.
  void set(const char* key, const char* value) { ASSERT_TRUE(db_->kv_set(key, value, 1)); }
  // std::get and at() throw on a wrong type or missing key, so a detail stored under another type
  // fails the test loudly. Numbers are stored as double, which is why they are compared with 429,
  // 200 and so on.
  static std::string reason(const AppError& e) { return std::get<std::string>(e.detail.at("reason")); }
  static double num(const AppError& e, const char* key) { return std::get<double>(e.detail.at(key)); }

  std::optional<IndexDb> db_;
  AiRateLimiter limiter_;
};

// A missing row means enabled. Only values equal to false, off or 0 after trimming and ignoring
// case turn AI off; "no", "disabled" and the empty string leave it on.
TEST_F(AiQuota, TheRemoteSwitchIsOffOnlyForFalseOffOrZero) {
  EXPECT_TRUE(*is_ai_enabled(*db_));
  struct Case {
    const char* value;
    bool enabled;
  } cases[] = {{"FALSE", false}, {" off ", false}, {"0", false}, {"false", false},
               {"no", true},      {"disabled", true}, {"", true},   {"true", true}};
  for (const auto& c : cases) {
    set("remote.flag.ai_enabled", c.value);
    EXPECT_EQ(*is_ai_enabled(*db_), c.enabled) << c.value;
  }
  set("remote.flag.ai_enabled", "off");
  // With the switch off the request is refused before any counting, so no count row appears.
  auto r = limiter_.check_and_consume(*db_, kNoon);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::E_QUOTA);
  EXPECT_FALSE(r.error().retryable);
  EXPECT_EQ(r.error().message, "Tính năng AI đang tạm dừng từ cấu hình hệ thống để bảo trì.");
  EXPECT_EQ(reason(r.error()), "kill_switch");
  EXPECT_EQ(num(r.error(), "httpStatus"), 429);
  EXPECT_EQ(kv("ai.quota.count_today"), std::nullopt);
}

// The count is returned only when the stored day equals the asked day. Both rows are parsed
// strictly: digits with at most one leading '+'. So "+20000" matches day 20000 and reads 9, while
// " 20000" and "2e4" do not. Blanks, a minus sign, "+-" or letters in the count read as 0, as does
// any count under an older day such as 19999 with 150.
TEST_F(AiQuota, TheStoredDailyCountIsReadStrictly) {
  struct Case {
    const char* day;
    const char* count;
    std::int64_t read;
  } cases[] = {
      {"20000", "7", 7},     {"20000", "+7", 7},   {"20000", "-5", 0},  {"20000", "abc", 0},
      {"20000", " 7", 0},    {"20000", "7 ", 0},   {"20000", "+-7", 0}, {"+20000", "9", 9},
      {"19999", "150", 0},   {" 20000", "9", 0},   {"2e4", "9", 0},
  };
  for (const auto& c : cases) {
    set("ai.quota.day_utc", c.day);
    set("ai.quota.count_today", c.count);
    EXPECT_EQ(*read_daily_count(*db_, 20000), c.read) << c.day << " / " << c.count;
  }
  // A matching day with no count row also reads as 0.
  ASSERT_TRUE(db_->kv_remove("ai.quota.count_today"));
  set("ai.quota.day_utc", "20000");
  EXPECT_EQ(*read_daily_count(*db_, 20000), 0);
}

// The stored day 19999 is older than kNoon's day 20000, so the old count of 200 is dropped rather
// than hitting the limit. This request becomes the first of the new day, and both rows are
// rewritten.
TEST_F(AiQuota, ANewDayStartsFromZeroAndWritesBothRows) {
  set("ai.quota.day_utc", "19999");
  set("ai.quota.count_today", "200");
  auto r = limiter_.check_and_consume(*db_, kNoon);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->used_today, 1);
  EXPECT_EQ(r->day_utc, 20000);
  EXPECT_EQ(kv("ai.quota.day_utc"), "20000");
  EXPECT_EQ(kv("ai.quota.count_today"), "1");
  // Keys keep this order, and the remote texts are null when their rows are unset.
  EXPECT_EQ(to_json(*r).dump(),
            R"({"usedToday":1,"dailyLimit":200,"rpmUsed":1,"rpmLimit":12,"aiEnabled":true,)"
            R"("dayUtc":20000,"minSupportedVersion":null,"maintenanceBanner":null})");
}

// From 199, one allowed request brings the count to 200, and the next one is refused. The refused
// request neither raises the stored count nor enters the minute window, so rpm_used stays 1.
TEST_F(AiQuota, The201stRequestOfADayIsRefusedAndCountsNothing) {
  set("ai.quota.day_utc", "20000");
  set("ai.quota.count_today", "199");
  ASSERT_TRUE(limiter_.check_and_consume(*db_, kNoon));
  auto r = limiter_.check_and_consume(*db_, kNoon + 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Đã đạt giới hạn 200 lượt AI trong ngày. Hạn mức sẽ tự đặt lại sang ngày mới.");
  EXPECT_EQ(reason(r.error()), "daily_quota");
  EXPECT_EQ(num(r.error(), "usedToday"), 200);
  EXPECT_EQ(num(r.error(), "dailyLimit"), 200);
  EXPECT_EQ(num(r.error(), "httpStatus"), 429);
  EXPECT_EQ(kv("ai.quota.count_today"), "200");
  EXPECT_EQ(limiter_.status(*db_, kNoon + 2)->rpm_used, 1);
}

// The oldest instant sits at kNoon and eleven more at now, so the thirteenth is refused.
// retryAfterSec is the time until the oldest is 60,000 ms old, rounded up to whole seconds. For
// example, age 59,000 leaves 1,000 ms, which is 1 s; age 58,999 leaves 1,001 ms, which is 2 s; age
// 0 leaves the full 60 s. The five cases add 60 requests to the shared daily count, well below
// 200.
TEST_F(AiQuota, TheThirteenthRequestOfAMinuteWaitsForTheOldest) {
  struct Case {
    std::int64_t oldest_age_ms;
    double retry_after;
  } cases[] = {{59'500, 1}, {10'000, 50}, {59'000, 1}, {58'999, 2}, {0, 60}};
  for (const auto& c : cases) {
    AiRateLimiter limiter;
    std::int64_t now = kNoon + c.oldest_age_ms;
    ASSERT_TRUE(limiter.check_and_consume(*db_, kNoon));
    for (int i = 1; i < 12; ++i) ASSERT_TRUE(limiter.check_and_consume(*db_, now));
    auto r = limiter.check_and_consume(*db_, now);
    ASSERT_FALSE(r) << c.oldest_age_ms;
    EXPECT_EQ(reason(r.error()), "rate_limit");
    EXPECT_EQ(num(r.error(), "retryAfterSec"), c.retry_after) << c.oldest_age_ms;
    EXPECT_EQ(num(r.error(), "rpmLimit"), 12);
    EXPECT_EQ(r.error().message, "Gửi yêu cầu AI quá nhanh (tối đa 12 lượt/phút). Hãy thử lại sau " +
                                     std::to_string(static_cast<int>(c.retry_after)) + " giây.");
    // The refused thirteenth request is not added, so the window still holds 12.
    EXPECT_EQ(limiter.status(*db_, now)->rpm_used, 12);
  }
}

// An instant counts while its age is below 60,000 ms and is dropped at exactly 60,000.
TEST_F(AiQuota, AnInstantLeavesTheWindowWhenAFullMinuteOld) {
  ASSERT_TRUE(limiter_.check_and_consume(*db_, kNoon));
  EXPECT_EQ(limiter_.status(*db_, kNoon + 59'999)->rpm_used, 1);
  EXPECT_EQ(limiter_.status(*db_, kNoon + 60'000)->rpm_used, 0);
  // The status prunes for good: an earlier clock reading does not bring it back.
  EXPECT_EQ(limiter_.status(*db_, kNoon)->rpm_used, 0);
}

TEST_F(AiQuota, ExtremeClockReadingsSaturate) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // Instants from a clock at the far past are pruned by a clock at 1970
  // (the difference saturates instead of wrapping to a negative age).
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(limiter_.check_and_consume(*db_, kMin));
  // This only succeeds if the twelve kMin instants are pruned, which needs 0 − kMin to be treated
  // as a huge age.
  ASSERT_TRUE(limiter_.check_and_consume(*db_, 0));

  // The oldest instant's end of minute lies past the largest reading.
  AiRateLimiter late;
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(late.check_and_consume(*db_, kMax - 10));
  auto r = late.check_and_consume(*db_, kMax - 10);
  ASSERT_FALSE(r);
  // If the oldest instant's end of minute is capped at the largest value, 10 ms remain, which
  // rounds up to 1 second.
  EXPECT_EQ(num(r.error(), "retryAfterSec"), 1);
}

// The trigger aborts only the update of the count row. The day row still reads 19999 afterwards,
// which shows both rows are written as one unit.
TEST_F(AiQuota, AFailedWriteOfTheDailyRowsChangesNeither) {
  set("ai.quota.day_utc", "19999");
  set("ai.quota.count_today", "57");
  // The second row's write fails; the first must not stay behind.
  ASSERT_TRUE(db_->exec("CREATE TRIGGER no_count BEFORE UPDATE ON app_kv"
                        " WHEN NEW.k = 'ai.quota.count_today'"
                        " BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  auto r = limiter_.check_and_consume(*db_, kNoon);
  ASSERT_FALSE(r);
  EXPECT_EQ(kv("ai.quota.day_utc"), "19999");
  EXPECT_EQ(kv("ai.quota.count_today"), "57");
}

// status reports without consuming. The version text comes back exactly as stored, spaces
// included, and a banner of only spaces reads as absent.
TEST_F(AiQuota, StatusCountsNothingAndShowsTheRemoteTexts) {
  set("remote.min_supported_version", " 2.0.0 ");
  set("remote.maintenance_banner", "   ");
  set("remote.flag.ai_enabled", "0");
  auto s = limiter_.status(*db_, kNoon);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->used_today, 0);
  EXPECT_FALSE(s->ai_enabled);
  EXPECT_EQ(s->min_supported_version, " 2.0.0 ");
  EXPECT_EQ(s->maintenance_banner, std::nullopt);
  EXPECT_EQ(kv("ai.quota.count_today"), std::nullopt);
}

// When both keys are present, ai_enabled decides. std::map iterates aiEnabled first ('E' sorts
// before '_'), so this precedence does not come from iteration order. The result is stored as the
// text "true" or "false", and if neither key is present the row is removed.
TEST_F(AiQuota, RemoteFlagsFromTheManifest) {
  struct Case {
    const char* what;
    std::map<std::string, bool> flags;
    std::optional<std::string> stored;
  } cases[] = {
      {"aiEnabled false", {{"aiEnabled", false}}, "false"},
      {"the first key wins", {{"ai_enabled", true}, {"aiEnabled", false}}, "true"},
      {"ai_enabled false", {{"ai_enabled", false}, {"other", true}}, "false"},
      {"neither removes the switch", {{"other", false}}, std::nullopt},
  };
  for (const auto& c : cases) {
    set("remote.flag.ai_enabled", "false");
    ASSERT_TRUE(apply_remote_flags(*db_, c.flags, std::nullopt, std::nullopt, 9)) << c.what;
    EXPECT_EQ(kv("remote.flag.ai_enabled"), c.stored) << c.what;
  }

  // "ạ" is several bytes in UTF-8, so keeping exactly 280 of them shows the trimmed banner is cut
  // by characters, not bytes.
  std::string banner;
  for (int i = 0; i < 300; ++i) banner += "ạ";
  ASSERT_TRUE(apply_remote_flags(*db_, {}, "  2.1.0 ", "  " + banner + "  ", 9));
  EXPECT_EQ(kv("remote.min_supported_version"), "2.1.0");
  std::string first280;
  for (int i = 0; i < 280; ++i) first280 += "ạ";
  EXPECT_EQ(kv("remote.maintenance_banner"), first280);
  // A version that is blank after trimming, or a banner given as nullopt, removes its row.
  ASSERT_TRUE(apply_remote_flags(*db_, {}, " ", std::nullopt, 10));
  EXPECT_EQ(kv("remote.min_supported_version"), std::nullopt);
  EXPECT_EQ(kv("remote.maintenance_banner"), std::nullopt);
}

}  // namespace
}  // namespace tav
