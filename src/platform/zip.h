// ZIP archives over libzip: a writer that stores every entry with Deflate
// level 6, the 1980 time stamp of the format and Unix mode 0644 (no directory
// entries), and a reader that lists entries with their declared sizes and
// reads or streams one entry under a byte limit. Failures of the archive
// layer become AppError::from_zip (I/O errors keep their file-system code).
// One object per thread.
#pragma once

#include <zip.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/fs.h"

namespace tav::platform {

struct ZipCloser {
  void operator()(zip_t* archive) const;
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

class ZipWriter {
 public:
  // Creates or truncates `path` (mode 0666 before the process mask) and
  // starts an empty archive for it.
  static Result<ZipWriter> create(const Path& path);

  // An entry holding `bytes` (kept by the writer until finish).
  Status add_bytes(std::string_view name, std::string bytes);
  // An entry whose content is read from `file` while the archive is written.
  Status add_file(std::string_view name, const Path& file);
  // Compresses and writes every entry and the central directory, then
  // flushes the file to stable storage. A read error of a file entry fails
  // here. The writer is spent afterwards.
  Status finish();

 private:
  ZipWriter(Path path, ZipHandle archive) : path_(std::move(path)), archive_(std::move(archive)) {}
  Status add(std::string_view name, zip_source_t* source);

  Path path_;
  ZipHandle archive_;
  std::deque<std::string> held_;  // payloads of add_bytes, alive until finish
};

class ZipReader {
 public:
  struct Entry {
    std::string name;         // as stored (raw bytes)
    std::uint64_t size = 0;   // declared uncompressed size
  };

  // Opens `path` read-only; a file that is not a consistent ZIP archive is
  // E_CORRUPT "Gói sao lưu bị hỏng".
  static Result<ZipReader> open(const Path& path);
  // The same over bytes in memory, which must outlive the reader.
  static Result<ZipReader> open_memory(std::string_view bytes);

  std::uint64_t entry_count() const;
  // Every entry in central-directory order.
  Result<std::vector<Entry>> entries() const;

  // Takes each piece of an entry; an error stops the reading and is returned.
  using Sink = std::function<Status(std::string_view)>;

  // Streams entry `name` to `sink` in chunks of at most 64 KiB. Fails with
  // `too_large` as soon as more than `limit` bytes came out (reading stops
  // one byte past the limit), with the archive error when the entry is
  // missing or damaged (checksum included).
  Status stream(std::string_view name, std::uint64_t limit, const AppError& too_large,
                const Sink& sink) const;
  // The whole entry, under the same rules.
  Result<std::string> read(std::string_view name, std::uint64_t limit,
                           const AppError& too_large) const;
  // Streams the entry at `index` (its place in entries()), same rules.
  Status stream_at(std::uint64_t index, std::uint64_t limit, const AppError& too_large,
                   const Sink& sink) const;

 private:
  explicit ZipReader(ZipHandle archive) : archive_(std::move(archive)) {}
  Result<zip_uint64_t> locate(std::string_view name) const;

  ZipHandle archive_;
};

}  // namespace tav::platform
