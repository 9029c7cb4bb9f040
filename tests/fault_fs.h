// A file system that records every call and makes one chosen call fail
// (with an errno, or by throwing), for proving that every step of a durable
// write can fail without losing data.
#pragma once

#include <cerrno>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fs.h"

struct FaultFs : tav::platform::Fs {
  using Path = tav::platform::Path;
  using Status = tav::Status;

  struct Call {
    std::string op;
    Path path;
  };
  std::vector<Call> calls;
  int fail_at = -1;        // index into `calls` of the call that fails, or
  std::string fail_op;     // the first call of this operation on a path
  std::string fail_suffix; // ending with this text fails
  int error = EIO;
  bool throw_instead = false;
  std::map<int, Path> open_files;

  // Records the call; answers the injected failure when it is the chosen one.
  std::optional<tav::AppError> hit(const char* op, const Path& path) {
    calls.push_back({op, path});
    bool chosen = static_cast<int>(calls.size()) - 1 == fail_at;
    if (!fail_op.empty() && fail_op == op && path.string().ends_with(fail_suffix)) {
      chosen = true;
      fail_op.clear();
    }
    if (!chosen) return std::nullopt;
    if (throw_instead) throw std::runtime_error("injected");
    return tav::AppError::from_errno(error);
  }
  Path path_of(int fd) { return open_files.count(fd) ? open_files[fd] : Path(); }

  Status create_dirs(const Path& dir) override {
    if (auto e = hit("create_dirs", dir)) return tav::fail(*e);
    return Fs::create_dirs(dir);
  }
  tav::Result<int> open(const Path& path, tav::platform::OpenMode mode) override {
    if (auto e = hit(mode == tav::platform::OpenMode::read ? "open_read" : "open_write", path))
      return tav::fail(*e);
    auto fd = Fs::open(path, mode);
    if (fd) open_files[*fd] = path;
    return fd;
  }
  // A failing write leaves half of the bytes behind, as a full disk would.
  Status write(int fd, std::string_view bytes) override {
    if (auto e = hit("write", path_of(fd))) {
      (void)Fs::write(fd, bytes.substr(0, bytes.size() / 2));
      return tav::fail(*e);
    }
    return Fs::write(fd, bytes);
  }
  tav::Result<std::string> read(int fd, std::size_t max) override {
    if (auto e = hit("read", path_of(fd))) return tav::fail(*e);
    return Fs::read(fd, max);
  }
  Status sync(int fd) override {
    if (auto e = hit("sync", path_of(fd))) return tav::fail(*e);
    return Fs::sync(fd);
  }
  Status close(int fd) override {
    Path p = path_of(fd);
    open_files.erase(fd);
    if (auto e = hit("close", p)) {
      (void)Fs::close(fd);
      return tav::fail(*e);
    }
    return Fs::close(fd);
  }
  Status rename(const Path& from, const Path& to) override {
    if (auto e = hit("rename", to)) return tav::fail(*e);
    return Fs::rename(from, to);
  }
  Status remove_file(const Path& path) override {
    if (auto e = hit("remove_file", path)) return tav::fail(*e);
    return Fs::remove_file(path);
  }
  Status remove_tree(const Path& path) override {
    if (auto e = hit("remove_tree", path)) return tav::fail(*e);
    return Fs::remove_tree(path);
  }
  tav::Result<std::optional<tav::platform::FileInfo>> stat(const Path& path) override {
    if (auto e = hit("stat", path)) return tav::fail(*e);
    return Fs::stat(path);
  }
  tav::Result<std::vector<std::string>> list_dir(const Path& dir) override {
    if (auto e = hit("list_dir", dir)) return tav::fail(*e);
    return Fs::list_dir(dir);
  }
};
