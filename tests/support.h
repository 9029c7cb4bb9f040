// Shared test fixtures: a temporary directory and a file system that fails
// chosen operations.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/fs.h"

namespace tav::testing {

// Whether process `pid` runs (a zombie waiting to be reaped does not).
bool process_alive(int pid);
// Waits up to 5 s for process `pid` to end (a kill takes effect a moment
// after it is sent); true when it has.
bool process_ends(int pid);

// A fresh directory under the system temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

enum class FsOp {
  create_dirs,
  open,
  write,
  read,
  sync,
  close,
  rename,
  link,
  open_unnamed,
  link_unnamed,
  same_file,
  remove_file,
  remove_tree,
  stat,
  list_dir,
  create_temp_dir,
  count
};

// Passes every call to the real file system except the `nth` (1-based)
// call of `op` — or every such call when nth is 0 — which fails with `err`.
// Install it with platform::ScopedFs.
class FaultFs : public platform::Fs {
 public:
  FaultFs() = default;
  void fail_at(FsOp op, int nth, int err) {
    op_ = op;
    nth_ = nth;
    err_ = err;
    seen_ = 0;
    armed_ = true;
  }
  void disarm() { armed_ = false; }
  // Every link then fails with EPERM and every unnamed file with EOPNOTSUPP,
  // as on a file system without hard links.
  void without_links() { links_ = false; }
  // How many calls of `op` were made since the last fail_at (or since creation).
  int calls(FsOp op) const { return counts_[static_cast<int>(op)]; }
  bool fired() const { return fired_; }

  Status create_dirs(const platform::Path& dir) override;
  Result<int> open(const platform::Path& path, platform::OpenMode mode) override;
  Status write(int fd, std::string_view bytes) override;
  Result<std::string> read(int fd, std::size_t max) override;
  Status sync(int fd) override;
  Status close(int fd) override;
  Status rename(const platform::Path& from, const platform::Path& to) override;
  Status link(const platform::Path& from, const platform::Path& to) override;
  Result<int> open_unnamed(const platform::Path& dir) override;
  Status link_unnamed(int fd, const platform::Path& to) override;
  Result<bool> same_file(int fd, const platform::Path& path) override;
  Status remove_file(const platform::Path& path) override;
  Status remove_tree(const platform::Path& path) override;
  Result<std::optional<platform::FileInfo>> stat(const platform::Path& path) override;
  Result<std::vector<std::string>> list_dir(const platform::Path& dir) override;
  Result<platform::Path> create_temp_dir(const platform::Path& dir,
                                         std::string_view prefix) override;

 private:
  // True when this call of `op` must fail.
  bool hit(FsOp op);

  FsOp op_ = FsOp::open;
  int nth_ = 0, err_ = 0, seen_ = 0;
  bool armed_ = false, fired_ = false, links_ = true;
  int counts_[static_cast<int>(FsOp::count)] = {};
};

}  // namespace tav::testing
