/*
 * Helpers for tests: polling a process until it has ended, a scratch directory removed with its
 * contents, and FaultFs, which forwards each file operation to platform::Fs unless an armed fault
 * picks that call. Each FaultFs operation first asks hit(), which counts the call and uses the
 * fail_at settings to decide whether it fails with the stored errno.
 */
#include "support.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace tav::testing {

bool process_alive(int pid) {
  // /proc/<pid>/stat: "pid (name) S …"; the state follows the last ')'.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // For "123 (sh) S …" the ')' is at index 7 and the state 'S' is at 9. An unreadable stat file
  // reads as empty and gives false.
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool process_ends(int pid) {
  // 500 polls 10 ms apart make the 5 s limit.
  for (int i = 0; i < 500; ++i) {
    if (!process_alive(pid)) return true;
    usleep(10'000);
  }
  return false;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavella-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer in place and creates the directory.
  path_ = mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner permissions are added back first, so a top directory that a test made read-only does not
  // stop remove_all. Errors are kept in ec rather than thrown.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

bool FaultFs::hit(FsOp op) {
  // Every call is counted, armed or not. With fail_at(FsOp::write, 2, ENOSPC) the first write
  // passes, the second fails and the third passes again. An nth of 0 fails each one, and fired_
  // stays set once true.
  ++counts_[static_cast<int>(op)];
  if (!armed_ || op != op_) return false;
  ++seen_;
  if (nth_ != 0 && seen_ != nth_) return false;
  fired_ = true;
  return true;
}

// Returns the injected failure before the real call runs, so the operation leaves the disk
// untouched.
#define TAV_FAULT(op) \
  if (hit(op)) return fail(AppError::from_errno(err_))

Status FaultFs::create_dirs(const platform::Path& dir) {
  TAV_FAULT(FsOp::create_dirs);
  return Fs::create_dirs(dir);
}
Result<int> FaultFs::open(const platform::Path& path, platform::OpenMode mode) {
  TAV_FAULT(FsOp::open);
  return Fs::open(path, mode);
}
Status FaultFs::write(int fd, std::string_view bytes) {
  TAV_FAULT(FsOp::write);
  return Fs::write(fd, bytes);
}
Result<std::string> FaultFs::read(int fd, std::size_t max) {
  TAV_FAULT(FsOp::read);
  return Fs::read(fd, max);
}
Status FaultFs::sync(int fd) {
  TAV_FAULT(FsOp::sync);
  return Fs::sync(fd);
}
Status FaultFs::close(int fd) {
  // The descriptor is closed even when the call reports a failure, as close(2) does.
  if (hit(FsOp::close)) {
    (void)Fs::close(fd);
    return fail(AppError::from_errno(err_));
  }
  return Fs::close(fd);
}
Status FaultFs::rename(const platform::Path& from, const platform::Path& to) {
  TAV_FAULT(FsOp::rename);
  return Fs::rename(from, to);
}
Status FaultFs::link(const platform::Path& from, const platform::Path& to) {
  TAV_FAULT(FsOp::link);
  if (!links_) return fail(AppError::from_errno(EPERM));
  return Fs::link(from, to);
}
Result<int> FaultFs::open_unnamed(const platform::Path& dir) {
  TAV_FAULT(FsOp::open_unnamed);
  if (!links_) return fail(AppError::from_errno(EOPNOTSUPP));
  return Fs::open_unnamed(dir);
}
Status FaultFs::link_unnamed(int fd, const platform::Path& to) {
  TAV_FAULT(FsOp::link_unnamed);
  return Fs::link_unnamed(fd, to);
}
Result<bool> FaultFs::same_file(int fd, const platform::Path& path) {
  TAV_FAULT(FsOp::same_file);
  return Fs::same_file(fd, path);
}
Status FaultFs::remove_file(const platform::Path& path) {
  TAV_FAULT(FsOp::remove_file);
  return Fs::remove_file(path);
}
Status FaultFs::remove_tree(const platform::Path& path) {
  TAV_FAULT(FsOp::remove_tree);
  return Fs::remove_tree(path);
}
Result<std::optional<platform::FileInfo>> FaultFs::stat(const platform::Path& path) {
  TAV_FAULT(FsOp::stat);
  return Fs::stat(path);
}
Result<std::vector<std::string>> FaultFs::list_dir(const platform::Path& dir) {
  TAV_FAULT(FsOp::list_dir);
  return Fs::list_dir(dir);
}
Result<platform::Path> FaultFs::create_temp_dir(const platform::Path& dir,
                                                std::string_view prefix) {
  TAV_FAULT(FsOp::create_temp_dir);
  return Fs::create_temp_dir(dir, prefix);
}

#undef TAV_FAULT

}  // namespace tav::testing
