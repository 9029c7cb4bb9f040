/*
 * Implements `Fs` directly on POSIX calls, turning each failure into an `AppError` built from
 * errno, and retrying open, read and write when a signal interrupts them. `fs()` returns whichever
 * instance an atomic pointer holds: the built-in default, or whatever the newest `ScopedFs`
 * installed. The free functions build only on `fs()`, so a swapped instance sees every step.
 * `write_atomic` chains them: create the parent directories, write and fsync a temporary file,
 * close it, rename it over the target, then fsync the directory.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "json.h"

namespace tav::platform {

// Whole files are parsed where they lie: the reserve leaves the parser its padding.
static_assert(kParsePadding <= kReadSlack);
namespace {

Fs g_default_fs;
std::atomic<Fs*> g_fs{&g_default_fs};

AppError last_os_error() { return AppError::from_errno(errno); }

// EEXIST counts as success only when stat then shows a directory; a regular file under that name
// still fails with EEXIST.
Status mkdir_one(const Path& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return fail(last_os_error());
    if (!S_ISDIR(st.st_mode)) return fail(AppError::from_errno(EEXIST));
    return {};
  }
  return fail(last_os_error());
}

// Naming an unnamed file goes through its /proc entry, which needs no
// privilege; without /proc the file is refused up front so that callers use
// a named file instead.
std::string proc_fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

// Ancestors are created first, recursing until the parent is empty or equals itself (the root).
// Example: for "a/b/c" with only "a" present, the call recurses to "a" (already a directory),
// makes "a/b", then makes "a/b/c".
Status Fs::create_dirs(const Path& dir) {
  if (dir.empty()) return {};
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(AppError::from_errno(EEXIST));
  }
  Path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) TAV_TRY(create_dirs(parent));
  return mkdir_one(dir);
}

Result<int> Fs::open(const Path& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::read: flags |= O_RDONLY; break;
    case OpenMode::write_truncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
  }
  int fd;
  do fd = ::open(path.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(last_os_error());
  return fd;
}

Status Fs::write(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// A short read is not the end: the loop keeps reading until `max` bytes arrive or read returns 0.
// So a result shorter than `max` always means end of file.
Result<std::string> Fs::read(int fd, std::size_t max) {
  std::string out(max, '\0');
  size_t got = 0;
  while (got < max) {
    ssize_t n = ::read(fd, out.data() + got, max - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

Status Fs::sync(int fd) {
  if (::fsync(fd) != 0) return fail(last_os_error());
  return {};
}

Status Fs::close(int fd) {
  // EINTR is not reported because the descriptor is already released; closing it again could close
  // one that another thread just opened.
  if (::close(fd) != 0 && errno != EINTR) return fail(last_os_error());
  return {};
}

Status Fs::rename(const Path& from, const Path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(last_os_error());
  return {};
}

Status Fs::link(const Path& from, const Path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return fail(last_os_error());
  return {};
}

Result<int> Fs::open_unnamed(const Path& dir) {
  int fd;
  do fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(last_os_error());
  if (::access(proc_fd_path(fd).c_str(), F_OK) != 0) {
    // errno is saved first because the following close may overwrite it.
    int err = errno;
    ::close(fd);
    return fail(AppError::from_errno(err));
  }
  return fd;
}

Status Fs::link_unnamed(int fd, const Path& to) {
  // AT_SYMLINK_FOLLOW makes linkat name the file the /proc entry points to, not the symlink
  // itself.
  if (::linkat(AT_FDCWD, proc_fd_path(fd).c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return fail(last_os_error());
  return {};
}

Result<bool> Fs::same_file(int fd, const Path& path) {
  struct stat open_file, named;
  if (::fstat(fd, &open_file) != 0 || ::stat(path.c_str(), &named) != 0) return fail(last_os_error());
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

Status Fs::remove_file(const Path& path) {
  if (::unlink(path.c_str()) != 0) return fail(last_os_error());
  return {};
}

Status Fs::remove_tree(const Path& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return fail(AppError::from_errno(ec.value()));
  return {};
}

Result<std::optional<FileInfo>> Fs::stat(const Path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR also means absent: a path through a regular file, such as "a.txt/b", cannot exist.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<FileInfo>{};
    return fail(last_os_error());
  }
  return FileInfo{S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size),
                  S_ISREG(st.st_mode)};
}

Result<Path> Fs::create_temp_dir(const Path& dir, std::string_view prefix) {
  std::string pattern = (dir / prefix).string() + "XXXXXX";
  if (!::mkdtemp(pattern.data())) return fail(last_os_error());
  return Path(pattern);
}

Result<std::vector<std::string>> Fs::list_dir(const Path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return fail(last_os_error());
  std::vector<std::string> names;
  // readdir returns null both at the end and on error, so only an errno changed from 0 tells the
  // two apart.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  int err = errno;
  ::closedir(d);
  if (err != 0) return fail(AppError::from_errno(err));
  return names;
}

Fs& fs() { return *g_fs.load(std::memory_order_acquire); }

ScopedFs::ScopedFs(Fs& replacement) : previous_(g_fs.exchange(&replacement)) {}
// Each scope restores the pointer it replaced, so nested `ScopedFs` objects must end in reverse
// order.
ScopedFs::~ScopedFs() { g_fs.store(previous_); }

FileHandle::~FileHandle() {
  if (fd_ >= 0) (void)fs().close(fd_);
}

Status FileHandle::close() {
  // `fd_` is cleared before closing, so the destructor never closes the descriptor twice, even
  // when this close fails.
  int fd = fd_;
  fd_ = -1;
  return fs().close(fd);
}

Result<FileHandle> open_file(const Path& path, OpenMode mode) {
  TAV_ASSIGN(int fd, fs().open(path, mode));
  return FileHandle(fd);
}

Result<std::string> read_file(const Path& path) {
  TAV_ASSIGN(FileHandle file, open_file(path, OpenMode::read));
  std::string out;
  // The size is only a hint: without it the text grows as it is read.
  if (auto info = fs().stat(path); info && *info) out.reserve((*info)->size + kReadSlack);
  constexpr size_t kChunk = 1 << 20;
  for (;;) {
    TAV_ASSIGN(std::string chunk, fs().read(file.fd(), kChunk));
    out += chunk;
    // The loop ends at the first short chunk. A file of exactly 2 MiB therefore takes three reads,
    // the last one returning nothing.
    if (chunk.size() < kChunk) break;
  }
  return out;
}

bool exists(const Path& path) {
  auto info = fs().stat(path);
  return info && info->has_value();
}

Path temp_path_for(const Path& path) {
  Path ext = path.extension();
  std::string old = ext.empty() ? "bin" : ext.string().substr(1);
  Path tmp = path;
  tmp.replace_extension(old + ".tmp");
  return tmp;
}

Status write_file_synced(const Path& path, std::string_view bytes) {
  TAV_ASSIGN(FileHandle file, open_file(path, OpenMode::write_truncate));
  TAV_TRY(fs().write(file.fd(), bytes));
  TAV_TRY(fs().sync(file.fd()));
  return file.close();
}

Status write_atomic(const Path& path, std::string_view bytes) {
  Path parent = path.parent_path();
  // A bare name such as "x.json" has an empty parent, and "dir/" has no filename; both are
  // refused.
  if (parent.empty() || !path.has_filename())
    return fail(AppError{ErrorCode::E_IO, "Đường dẫn lưu không hợp lệ", true, {}});
  TAV_TRY(fs().create_dirs(parent));
  Path tmp = temp_path_for(path);
  // The data is flushed before the rename, so the target name never points at unflushed bytes. The
  // directory is flushed afterwards so that the rename itself persists.
  TAV_TRY(write_file_synced(tmp, bytes));
  TAV_TRY(fs().rename(tmp, path));
  sync_dir(parent);
  return {};
}

void sync_dir(const Path& dir) {
  // fsync needs a descriptor, so the directory is opened read-only; any failure here is silently
  // ignored.
  auto fd = fs().open(dir, OpenMode::read);
  if (!fd) return;
  (void)fs().sync(*fd);
  (void)fs().close(*fd);
}

}  // namespace tav::platform
