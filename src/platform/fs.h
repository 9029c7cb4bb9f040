// Every file-system call the core makes goes through `Fs`, so that tests can
// replace it and make a single step fail (disk full, EIO on fsync, a failed
// rename). The process uses one instance, `fs()`; tests swap it with
// `ScopedFs` before starting any work that touches files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace tav::platform {

using Path = std::filesystem::path;

struct FileInfo {
  bool is_dir = false;
  std::uint64_t size = 0;
  bool is_regular = false;
};

enum class OpenMode { read, write_truncate, append };

class Fs {
 public:
  virtual ~Fs() = default;

  // mkdir -p with mode 0777 before the process mask.
  virtual Status create_dirs(const Path& dir);
  // Returns a descriptor; write modes create the file with mode 0666.
  virtual Result<int> open(const Path& path, OpenMode mode);
  virtual Status write(int fd, std::string_view bytes);
  // Reads up to `max` bytes from the current position.
  virtual Result<std::string> read(int fd, std::size_t max);
  virtual Status sync(int fd);
  virtual Status close(int fd);
  virtual Status rename(const Path& from, const Path& to);
  // A second name `to` for the file `from` (a hard link); `to` must not exist.
  virtual Status link(const Path& from, const Path& to);
  // A file open for writing in `dir` that has no name yet: it vanishes when
  // closed unless `link_unnamed` names it first. Fails where the file system
  // (or the process's view of it) has no such files.
  virtual Result<int> open_unnamed(const Path& dir);
  // Names the unnamed file open as `fd`; `to` must not exist.
  virtual Status link_unnamed(int fd, const Path& to);
  // True when `path` names the file open as `fd`.
  virtual Result<bool> same_file(int fd, const Path& path);
  // Removes one file; a missing file is E_NOT_FOUND.
  virtual Status remove_file(const Path& path);
  // Removes a directory tree; a missing tree is not an error.
  virtual Status remove_tree(const Path& path);
  // Nothing when the path does not exist.
  virtual Result<std::optional<FileInfo>> stat(const Path& path);
  // Entry names of a directory (no "." or ".."), unsorted.
  virtual Result<std::vector<std::string>> list_dir(const Path& dir);
  // A new directory `dir`/`prefix` + six random characters, mode 0700.
  virtual Result<Path> create_temp_dir(const Path& dir, std::string_view prefix);
};

// The instance every call goes through.
Fs& fs();

// Installs a replacement for the lifetime of the object (tests only).
class ScopedFs {
 public:
  explicit ScopedFs(Fs& replacement);
  ~ScopedFs();
  ScopedFs(const ScopedFs&) = delete;
  ScopedFs& operator=(const ScopedFs&) = delete;

 private:
  Fs* previous_;
};

// An open descriptor, closed at scope end (errors on that close ignored).
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }
  // Closes now and reports the outcome.
  Status close();

 private:
  int fd_;
};

Result<FileHandle> open_file(const Path& path, OpenMode mode);

// Spare capacity read_file leaves after the text, for parsers that read a
// little past the end of their input.
inline constexpr std::size_t kReadSlack = 64;

// Reads a whole file.
Result<std::string> read_file(const Path& path);
bool exists(const Path& path);

// Creates or truncates `path`, writes all bytes, flushes them to stable
// storage and closes the file; no rename.
Status write_file_synced(const Path& path, std::string_view bytes);

// The durable write for every file the core rewrites: a temporary file
// beside `path` (extension + ".tmp"), written, flushed, closed, renamed over
// `path`, then the directory flushed. On failure the target is untouched
// (the temporary file may remain).
Status write_atomic(const Path& path, std::string_view bytes);
// "lesson.prev.json" -> "lesson.prev.json.tmp", "notes" -> "notes.bin.tmp".
Path temp_path_for(const Path& path);
// Flushes a directory's entries to stable storage; best effort.
void sync_dir(const Path& dir);

}  // namespace tav::platform
