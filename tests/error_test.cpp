/*
 * Tests AppError, the error value of the core. They cover its JSON form, which carries a detail
 * object only when one is set, and the default retry flag of each code. They also check how
 * with_str trims text values and how errno values, SQLite result codes, JSON parse failures and
 * zip errors turn into codes, messages and detail.
 */
#include "error.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "json.h"

namespace tav {
namespace {

TEST(AppError, JsonFormHasDetailOnlyWhenNotEmpty) {
  AppError plain = AppError::make(ErrorCode::E_NOT_FOUND, "Không tìm thấy tệp");
  EXPECT_EQ(plain.to_json(),
            R"({"code":"E_NOT_FOUND","message":"Không tìm thấy tệp","retryable":false})");

  AppError rich = AppError::input("x")
                      .with_num("maxDepth", 4)
                      .with_bool("hasPrev", true)
                      .with_str("kind", "permission")
                      .with_num("nan", std::nan(""))
                      .with_num("inf", std::numeric_limits<double>::infinity())
                      .with_num("half", 0.5);
  // Detail keys come out sorted. Numbers are held as doubles, so 4 is written as 4.0, while NaN
  // and infinity have no JSON form and become null.
  EXPECT_EQ(rich.to_json(),
            R"({"code":"E_INPUT","message":"x","retryable":false,"detail":{"half":0.5,)"
            R"("hasPrev":true,"inf":null,"kind":"permission","maxDepth":4.0,"nan":null}})");
}

TEST(AppError, DefaultRetryFlagsFollowTheCode) {
  const ErrorCode retryable[] = {ErrorCode::E_IO,      ErrorCode::E_FULL,    ErrorCode::E_BUSY,
                                 ErrorCode::E_NETWORK, ErrorCode::E_TIMEOUT, ErrorCode::E_PROVIDER};
  // Walks each enumerator value from 0 through E_QUOTA. Only the six codes listed above default to
  // retryable.
  for (int c = 0; c <= static_cast<int>(ErrorCode::E_QUOTA); ++c) {
    auto code = static_cast<ErrorCode>(c);
    bool expected = std::find(std::begin(retryable), std::end(retryable), code) != std::end(retryable);
    EXPECT_EQ(AppError::make(code, "").retryable, expected) << code_text(code);
  }
  EXPECT_EQ(code_text(ErrorCode::E_QUOTA), "E_QUOTA");
  // text() joins the code name and the message with ": ".
  EXPECT_EQ(AppError::make(ErrorCode::E_IO, "Lỗi đọc ghi tệp").text(), "E_IO: Lỗi đọc ghi tệp");
}

// with_str keeps only what follows the last / or \, so "dir/" yields an empty string. It then cuts
// at 120 characters, not bytes: 130 "đ" (260 bytes) become 120 "đ" (240 bytes).
TEST(AppError, WithStrKeepsTheLastPathComponentAndAtMost120Characters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/home/cô/lessons/les_1/lesson.json", "lesson.json"},
      {"C:\\Users\\x\\bài.json", "bài.json"},
      {"dir/", ""},
      {std::string(120, 'a'), std::string(120, 'a')},
      {std::string(200, 'b'), std::string(120, 'b')},
      // 130 two-byte letters: cut by characters, never inside one.
      {[] { std::string s; for (int i = 0; i < 130; ++i) s += "đ"; return s; }(),
       [] { std::string s; for (int i = 0; i < 120; ++i) s += "đ"; return s; }()},
  };
  for (const auto& c : cases) {
    AppError e = AppError::input("").with_str("k", c.in);
    EXPECT_EQ(std::get<std::string>(e.detail.at("k")), c.out) << c.in;
  }
  // Setting a key again replaces its value.
  AppError e = AppError::input("").with_num("k", 1).with_num("k", 2);
  EXPECT_EQ(std::get<double>(e.detail.at("k")), 2);
}

TEST(AppError, FileSystemConversions) {
  struct Case {
    int err;
    ErrorCode code;
    bool retryable;
    const char* message;
    const char* kind;  // nullptr: no detail
  } cases[] = {
      {ENOSPC, ErrorCode::E_FULL, true, "Ổ đĩa đã đầy, chưa lưu được dữ liệu", nullptr},
      {EDQUOT, ErrorCode::E_FULL, true, "Ổ đĩa đã đầy, chưa lưu được dữ liệu", nullptr},
      {ENOENT, ErrorCode::E_NOT_FOUND, false, "Không tìm thấy tệp", nullptr},
      {EACCES, ErrorCode::E_IO, true, "Không có quyền ghi hoặc đọc tệp", "permission"},
      {EEXIST, ErrorCode::E_IO, true, "Lỗi đọc ghi tệp", "AlreadyExists"},
      {EROFS, ErrorCode::E_IO, true, "Lỗi đọc ghi tệp", "ReadOnlyFilesystem"},
      {EISDIR, ErrorCode::E_IO, true, "Lỗi đọc ghi tệp", "IsADirectory"},
      {EINTR, ErrorCode::E_IO, true, "Lỗi đọc ghi tệp", "Interrupted"},
      {EIO, ErrorCode::E_IO, true, "Lỗi đọc ghi tệp", "Other"},
  };
  // Disk-full errnos map to a retryable E_FULL with no detail. ENOENT maps to a non-retryable
  // E_NOT_FOUND. Every other errno becomes a retryable E_IO with a "kind" entry in its detail.
  for (const auto& c : cases) {
    AppError e = AppError::from_errno(c.err);
    EXPECT_EQ(e.code, c.code) << c.err;
    EXPECT_EQ(e.retryable, c.retryable) << c.err;
    EXPECT_EQ(e.message, c.message) << c.err;
    if (c.kind) EXPECT_EQ(std::get<std::string>(e.detail.at("kind")), c.kind);
    else EXPECT_TRUE(e.detail.empty());
  }
}

TEST(AppError, SqliteConversionsUseThePrimaryCode) {
  struct Case {
    int rc;
    ErrorCode code;
    bool retryable;
    const char* message;
  } cases[] = {
      {SQLITE_BUSY, ErrorCode::E_BUSY, true, "Cơ sở dữ liệu đang bận"},
      {SQLITE_BUSY_SNAPSHOT, ErrorCode::E_BUSY, true, "Cơ sở dữ liệu đang bận"},
      {SQLITE_LOCKED, ErrorCode::E_BUSY, true, "Cơ sở dữ liệu đang bận"},
      {SQLITE_CORRUPT, ErrorCode::E_CORRUPT, false, "Tệp chỉ mục thư viện bị hỏng"},
      {SQLITE_NOTADB, ErrorCode::E_CORRUPT, false, "Tệp chỉ mục thư viện bị hỏng"},
      {SQLITE_FULL, ErrorCode::E_FULL, true, "Ổ đĩa đã đầy"},
      {SQLITE_CONSTRAINT_FOREIGNKEY, ErrorCode::E_INPUT, false, "Dữ liệu vi phạm ràng buộc thư viện"},
      {SQLITE_IOERR_FSYNC, ErrorCode::E_IO, true, "Lỗi cơ sở dữ liệu thư viện"},
      {SQLITE_ERROR, ErrorCode::E_IO, true, "Lỗi cơ sở dữ liệu thư viện"},
  };
  for (const auto& c : cases) {
    // Extended SQLite codes map by their primary code: SQLITE_BUSY_SNAPSHOT behaves like
    // SQLITE_BUSY, and SQLITE_CONSTRAINT_FOREIGNKEY like a constraint failure, which gives
    // E_INPUT. SQLITE_FULL carries a shorter message than the errno disk-full case.
    AppError e = AppError::from_sqlite(c.rc);
    EXPECT_EQ(e.code, c.code) << c.rc;
    EXPECT_EQ(e.retryable, c.retryable) << c.rc;
    EXPECT_EQ(e.message, c.message) << c.rc;
  }
  AppError none = AppError::sqlite_no_row();
  EXPECT_EQ(none.code, ErrorCode::E_NOT_FOUND);
  EXPECT_EQ(none.message, "Không tìm thấy bản ghi");
}

TEST(AppError, JsonSyntaxErrorNamesTheLine) {
  std::string doc = "{\n\"a\": 1,\n\"b\": 2,\n\"c\": 3,\n\"d\": 4,\n\"e\": 5,\n\"f\": ]\n}";
  auto parsed = parse_json(doc);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().code, ErrorCode::E_CORRUPT);
  EXPECT_FALSE(parsed.error().retryable);
  EXPECT_EQ(parsed.error().message, "Dữ liệu JSON không hợp lệ");
  EXPECT_EQ(std::get<double>(parsed.error().detail.at("line")), 7);
  // The line number is stored as a double, so the JSON form shows 7.0.
  EXPECT_NE(parsed.error().to_json().find("\"line\":7.0"), std::string::npos);

  auto truncated = parse_json("{\"a\":");
  ASSERT_FALSE(truncated);
  EXPECT_EQ(std::get<double>(truncated.error().detail.at("line")), 1);
  EXPECT_TRUE(parse_json("{\"ok\":true}"));
}

TEST(AppError, ZipConversions) {
  // A zip write error is classed by the errno passed with it, so ENOSPC gives E_FULL. An
  // inconsistent archive gives E_CORRUPT, which is not retryable.
  AppError io = AppError::from_zip(/*ZIP_ER_WRITE*/ 6, ENOSPC);
  EXPECT_EQ(io.code, ErrorCode::E_FULL);
  AppError damaged = AppError::from_zip(/*ZIP_ER_INCONS*/ 21, 0);
  EXPECT_EQ(damaged.code, ErrorCode::E_CORRUPT);
  EXPECT_FALSE(damaged.retryable);
  EXPECT_EQ(damaged.message, "Gói sao lưu bị hỏng");
}

}  // namespace
}  // namespace tav
