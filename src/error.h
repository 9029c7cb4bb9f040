// The core's one failure record. Every fallible operation returns
// Result<T>: its value or one AppError with a stable code, a Vietnamese
// message for the user, a retry hint and a few small details.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace tav {

enum class ErrorCode {
  E_INPUT,
  E_ID,
  E_NOT_FOUND,
  E_CORRUPT,
  E_VERSION,
  E_TOO_LARGE,
  E_IO,
  E_FULL,
  E_BUSY,
  E_TOKEN,
  E_CONSENT,
  E_NO_KEY,
  E_SECRET_STORE,
  E_UNSUPPORTED,
  E_LANG_UNAVAILABLE,
  E_NETWORK,
  E_TIMEOUT,
  E_PROVIDER,
  E_QUOTA,
};

std::string_view code_text(ErrorCode code);
bool default_retryable(ErrorCode code);

using DetailValue = std::variant<std::string, double, bool>;

struct AppError {
  ErrorCode code;
  std::string message;
  bool retryable;
  std::map<std::string, DetailValue> detail;  // sorted by key

  // `retryable` from the code's default.
  static AppError make(ErrorCode code, std::string message);
  static AppError input(std::string message);
  static AppError corrupt(std::string message);

  // Keeps only the text after the last '/' or '\', then at most 120
  // characters (code points), so that no path or long text leaks out.
  AppError with_str(std::string key, std::string_view value) &&;
  AppError with_num(std::string key, double value) &&;
  AppError with_bool(std::string key, bool value) &&;

  // "E_IO: Lỗi đọc ghi tệp"
  std::string text() const;
  // {"code":…,"message":…,"retryable":…[,"detail":{…}]}; detail numbers
  // always carry a fraction ("3.0"), non-finite ones are null.
  std::string to_json() const;

  // Conversions from foreign failures.
  static AppError from_errno(int err);
  // SQLite result code (extended codes are reduced to the primary code).
  static AppError from_sqlite(int rc);
  // A query expected one row and found none.
  static AppError sqlite_no_row();
  // JSON decoding failed at the given 1-based line.
  static AppError json_syntax(double line);
  // libzip error: `zip_err` is its ZIP_ER_* code, `sys_err` the errno it
  // carries when the failure came from the operating system (0 otherwise).
  static AppError from_zip(int zip_err, int sys_err);
};

template <class T>
using Result = std::expected<T, AppError>;
using Status = Result<void>;

inline std::unexpected<AppError> fail(AppError e) {
  return std::unexpected<AppError>(std::move(e));
}

// Propagates a failure from a Result-returning expression.
#define TAV_TRY(expr)                                    \
  do {                                                   \
    auto tav_try_r_ = (expr);                            \
    if (!tav_try_r_) return ::tav::fail(std::move(tav_try_r_.error())); \
  } while (0)

// Evaluates a Result<T> expression, assigning its value to `lhs` or
// returning its failure.
#define TAV_ASSIGN(lhs, expr)                            \
  auto TAV_CONCAT_(tav_a_, __LINE__) = (expr);           \
  if (!TAV_CONCAT_(tav_a_, __LINE__))                    \
    return ::tav::fail(std::move(TAV_CONCAT_(tav_a_, __LINE__).error())); \
  lhs = std::move(*TAV_CONCAT_(tav_a_, __LINE__))
#define TAV_CONCAT_(a, b) TAV_CONCAT2_(a, b)
#define TAV_CONCAT2_(a, b) a##b

}  // namespace tav
