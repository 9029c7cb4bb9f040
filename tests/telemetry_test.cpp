// Funnel events in the index and the crash summary file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/fs.h"
#include "services/telemetry.h"
#include "support.h"

namespace tav {
namespace {

using nlohmann::json;
constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::int64_t kDay = 86'400'000;

class Telemetry : public ::testing::Test {
 protected:
  IndexDb db_ = std::move(*IndexDb::open_in_memory());
  testing::TempDir tmp_;

  std::string stored_payload(const char* event) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_.handle(),
                       "SELECT payload_json FROM telemetry_queue WHERE event_name = ?1"
                       " ORDER BY occurred_at_ms DESC LIMIT 1",
                       -1, &s, nullptr);
    sqlite3_bind_text(s, 1, event, -1, SQLITE_STATIC);
    std::string out = sqlite3_step(s) == SQLITE_ROW
                          ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                          : "";
    sqlite3_finalize(s);
    return out;
  }
  std::int64_t queued() { return db_.telemetry_counts()->first; }
};

TEST_F(Telemetry, EventsAreFilteredStoredOnceWhereSaidAndExpire) {
  EXPECT_TRUE(*telemetry::track_event(db_, "app_install", json{{"os_major", "linux"}}, kNow));
  EXPECT_FALSE(*telemetry::track_event(db_, "app_install", json::object(), kNow)) << "once only";
  json payload{{"page_bucket", "  11-20 gửi an@truong.edu.vn " + std::string(80, 'x')},
               {"with_ai_sheet", true},
               {"title", "Bài của Lan"}};
  EXPECT_TRUE(*telemetry::track_event(db_, "pdf_export_done", payload, kNow));
  EXPECT_TRUE(*telemetry::track_event(db_, "pdf_export_done", payload, kNow)) << "every time";
  json stored = json::parse(stored_payload("pdf_export_done"));
  std::string bucket = stored["page_bucket"];
  EXPECT_TRUE(bucket.starts_with("11-20 gửi [email] xxx")) << bucket;
  EXPECT_EQ(bucket.size(), 64u + 2) << "64 characters, one of them two bytes";
  EXPECT_EQ(stored["with_ai_sheet"], true);
  EXPECT_FALSE(stored.contains("title"));
  EXPECT_TRUE(*telemetry::track_event(db_, "onboarding_complete", json::array({1}), kNow));
  EXPECT_EQ(stored_payload("onboarding_complete"), "{}");
  EXPECT_EQ(queued(), 4);

  // Rows older than 14 days go at the next recording, not before.
  EXPECT_EQ(queued(), 4);
  EXPECT_TRUE(*telemetry::track_event(db_, "onboarding_complete", json::object(), kNow + 15 * kDay));
  EXPECT_EQ(queued(), 1);
  EXPECT_TRUE(*telemetry::track_event(db_, "app_install", json::object(), kNow + 15 * kDay))
      << "a once-only event whose row expired is recorded again";
  auto id = db_.kv_get("telemetry.anon_install_id");
  ASSERT_TRUE(id && *id);
  EXPECT_TRUE((*id)->starts_with("tvi_") && (*id)->size() == 36);
}

TEST_F(Telemetry, TheSwitchAndUnknownEvents) {
  struct Case {
    const char* value;
    bool enabled;
  } cases[] = {{" OFF ", false}, {"false", false}, {"0", false}, {"no", true}, {"", true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(db_.kv_set("telemetry.enabled", c.value, kNow));
    EXPECT_EQ(*telemetry::is_enabled(db_), c.enabled) << c.value;
  }
  ASSERT_TRUE(telemetry::set_enabled(db_, false, kNow));
  EXPECT_FALSE(*telemetry::track_event(db_, "pdf_export_done", json::object(), kNow));
  auto unknown = telemetry::track_event(db_, "App_Install", json::object(), kNow);
  ASSERT_FALSE(unknown) << "unknown even when recording is off";
  EXPECT_EQ(unknown.error().code, ErrorCode::E_INPUT);
  EXPECT_NE(unknown.error().message.find("'App_Install'"), std::string::npos);
  EXPECT_EQ(queued(), 0);
}

TEST_F(Telemetry, FrontendErrorsBecomeTheCrashSummaryUntilCleared) {
  auto summary = telemetry::record_frontend_error(tmp_.path(), " board ", "E_RENDER",
                                                  "vẽ hỏng ở /home/colan/a.png " +
                                                      std::string(500, 'y'),
                                                  kNow);
  ASSERT_TRUE(summary) << summary.error().text();
  EXPECT_EQ(summary->location, "board");
  EXPECT_TRUE(summary->message.starts_with("[E_RENDER] vẽ hỏng ở /home/[user]/a.png yyy"));
  auto read = telemetry::read_last_crash(tmp_.path());
  ASSERT_TRUE(read);
  EXPECT_EQ(telemetry::to_json(*read), telemetry::to_json(*summary));
  EXPECT_EQ(read->source, "frontend_error");

  auto bare = telemetry::record_frontend_error(tmp_.path(), "  ", "", "lỗi", kNow);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->location, std::nullopt);
  EXPECT_EQ(bare->message, "lỗi");

  auto status = telemetry::status(db_, tmp_.path());
  ASSERT_TRUE(status && status->last_crash);
  ASSERT_TRUE(telemetry::clear_last_crash(tmp_.path()));
  EXPECT_FALSE(telemetry::status(db_, tmp_.path())->last_crash);
  EXPECT_TRUE(telemetry::clear_last_crash(tmp_.path())) << "clearing again succeeds";

  platform::write_atomic(telemetry::crash_file(tmp_.path()), "{\"source\": 3}");
  EXPECT_FALSE(telemetry::read_last_crash(tmp_.path())) << "a damaged file is no crash";
}

TEST(TelemetryTable, AnIndexFromBeforeLinuxBuildsTakesLinuxRows) {
  testing::TempDir tmp;
  platform::Path path = tmp / "index.sqlite";
  sqlite3* old = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &old), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(old,
                         "CREATE TABLE telemetry_queue (event_id TEXT PRIMARY KEY,"
                         " event_name TEXT NOT NULL, anon_install_id TEXT NOT NULL,"
                         " platform TEXT NOT NULL CHECK (platform IN ('ipados', 'ios', 'macos', 'windows')),"
                         " app_version TEXT NOT NULL, payload_json TEXT NOT NULL DEFAULT '{}',"
                         " occurred_at_ms INTEGER NOT NULL, sent_at_ms INTEGER NULL);"
                         "INSERT INTO telemetry_queue VALUES ('evt_1', 'app_install',"
                         " 'tvi_0123456789abcdef', 'macos', '2.0.0', '{}', 1700000000000, NULL);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(old);
  for (int open = 0; open < 2; ++open) {
    auto db = IndexDb::open(path);
    ASSERT_TRUE(db) << db.error().text();
    EXPECT_TRUE(*telemetry::track_event(*db, "pdf_export_done", json::object(), kNow + open));
    EXPECT_EQ(db->telemetry_counts()->first, 2 + open) << "the old row is kept";
  }
}

}  // namespace
}  // namespace tav
