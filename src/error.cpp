#include "error.h"

#include <cerrno>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace tav {
namespace {

constexpr std::string_view kCodeTexts[] = {
    "E_INPUT",   "E_ID",       "E_NOT_FOUND",  "E_CORRUPT",        "E_VERSION",
    "E_TOO_LARGE", "E_IO",     "E_FULL",       "E_BUSY",           "E_TOKEN",
    "E_CONSENT", "E_NO_KEY",   "E_SECRET_STORE", "E_UNSUPPORTED",  "E_LANG_UNAVAILABLE",
    "E_NETWORK", "E_TIMEOUT",  "E_PROVIDER",   "E_QUOTA",
};

// Positions 6, 7, 8, 15, 16, 17: I/O, full, busy, network, timeout, provider.
constexpr unsigned kRetryableBits = (1u << 6) | (1u << 7) | (1u << 8) | (1u << 15) |
                                    (1u << 16) | (1u << 17);

// Upper-camel-case names for operating-system error categories.
struct ErrnoKind {
  int err;
  const char* kind;
};
constexpr ErrnoKind kErrnoKinds[] = {
    {EEXIST, "AlreadyExists"},     {EROFS, "ReadOnlyFilesystem"},
    {EISDIR, "IsADirectory"},      {ENOTDIR, "NotADirectory"},
    {EINTR, "Interrupted"},        {ENOTEMPTY, "DirectoryNotEmpty"},
    {EXDEV, "CrossesDevices"},     {EBUSY, "ResourceBusy"},
    {ETXTBSY, "ExecutableFileBusy"}, {EFBIG, "FileTooLarge"},
    {ENAMETOOLONG, "InvalidFilename"}, {EINVAL, "InvalidInput"},
    {EMLINK, "TooManyLinks"},      {ELOOP, "FilesystemLoop"},
    {EAGAIN, "WouldBlock"},        {ETIMEDOUT, "TimedOut"},
    {ENOMEM, "OutOfMemory"},
    {ESPIPE, "NotSeekable"},       {EPIPE, "BrokenPipe"},
    {EDEADLK, "Deadlock"},         {ESTALE, "StaleNetworkFileHandle"},
};

std::string reduce_text(std::string_view value) {
  if (auto cut = value.find_last_of("/\\"); cut != std::string_view::npos)
    value.remove_prefix(cut + 1);
  // Count code points: a byte that is not a UTF-8 continuation starts one.
  size_t count = 0, end = 0;
  for (; end < value.size(); ++end) {
    bool starts = (static_cast<unsigned char>(value[end]) & 0xC0) != 0x80;
    if (starts && count++ == 120) break;
  }
  return std::string(value.substr(0, end));
}

}  // namespace

std::string_view code_text(ErrorCode code) { return kCodeTexts[static_cast<int>(code)]; }

bool default_retryable(ErrorCode code) {
  return (kRetryableBits >> static_cast<unsigned>(code)) & 1u;
}

AppError AppError::make(ErrorCode code, std::string message) {
  return AppError{code, std::move(message), default_retryable(code), {}};
}

AppError AppError::input(std::string message) {
  return AppError{ErrorCode::E_INPUT, std::move(message), false, {}};
}

AppError AppError::corrupt(std::string message) {
  return AppError{ErrorCode::E_CORRUPT, std::move(message), false, {}};
}

AppError AppError::with_str(std::string key, std::string_view value) && {
  detail.insert_or_assign(std::move(key), reduce_text(value));
  return std::move(*this);
}

AppError AppError::with_num(std::string key, double value) && {
  detail.insert_or_assign(std::move(key), value);
  return std::move(*this);
}

AppError AppError::with_bool(std::string key, bool value) && {
  detail.insert_or_assign(std::move(key), value);
  return std::move(*this);
}

std::string AppError::text() const {
  std::string out(code_text(code));
  out += ": ";
  out += message;
  return out;
}

std::string AppError::to_json() const {
  using ojson = nlohmann::ordered_json;
  ojson out;
  out["code"] = std::string(code_text(code));
  out["message"] = message;
  out["retryable"] = retryable;
  if (!detail.empty()) {
    ojson d = ojson::object();
    for (const auto& [key, value] : detail) {
      if (auto* s = std::get_if<std::string>(&value)) d[key] = *s;
      else if (auto* b = std::get_if<bool>(&value)) d[key] = *b;
      else if (double n = std::get<double>(value); std::isfinite(n)) d[key] = n;
      else d[key] = nullptr;
    }
    out["detail"] = std::move(d);
  }
  // nlohmann writes finite doubles with a fraction (3.0) and replaces
  // invalid UTF-8 instead of failing.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

AppError AppError::from_errno(int err) {
  if (err == ENOSPC || err == EDQUOT)
    return {ErrorCode::E_FULL, "Ổ đĩa đã đầy, chưa lưu được dữ liệu", true, {}};
  if (err == ENOENT) return {ErrorCode::E_NOT_FOUND, "Không tìm thấy tệp", false, {}};
  if (err == EACCES || err == EPERM)
    return AppError{ErrorCode::E_IO, "Không có quyền ghi hoặc đọc tệp", true, {}}
        .with_str("kind", "permission");
  const char* kind = "Other";
  for (const auto& k : kErrnoKinds)
    if (k.err == err) kind = k.kind;
  return AppError{ErrorCode::E_IO, "Lỗi đọc ghi tệp", true, {}}.with_str("kind", kind);
}

AppError AppError::from_sqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return {ErrorCode::E_BUSY, "Cơ sở dữ liệu đang bận", true, {}};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return {ErrorCode::E_CORRUPT, "Tệp chỉ mục thư viện bị hỏng", false, {}};
    case SQLITE_FULL:
      return {ErrorCode::E_FULL, "Ổ đĩa đã đầy", true, {}};
    case SQLITE_CONSTRAINT:
      return {ErrorCode::E_INPUT, "Dữ liệu vi phạm ràng buộc thư viện", false, {}};
    default:
      return {ErrorCode::E_IO, "Lỗi cơ sở dữ liệu thư viện", true, {}};
  }
}

AppError AppError::sqlite_no_row() {
  return {ErrorCode::E_NOT_FOUND, "Không tìm thấy bản ghi", false, {}};
}

AppError AppError::json_syntax(double line) {
  return AppError::corrupt("Dữ liệu JSON không hợp lệ").with_num("line", line);
}

AppError AppError::from_zip(int /*zip_err*/, int sys_err) {
  if (sys_err != 0) return from_errno(sys_err);
  return AppError::corrupt("Gói sao lưu bị hỏng");
}

}  // namespace tav
