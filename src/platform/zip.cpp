/*
 * Wraps libzip for writing and reading archives. ZipWriter creates the file and queues each entry
 * as a libzip source with fixed compression, time and mode settings; nothing is compressed or
 * written until finish closes the archive, after which the file is synced. ZipReader opens a file
 * or an in-memory buffer with consistency checks and lists entries through stat. It streams one
 * entry to a sink in bounded chunks, and read builds on that to collect a whole entry. Every
 * libzip failure goes through convert, which keeps the system errno only when libzip reports a
 * system-type error.
 */
#include "platform/zip.h"

#include <sys/stat.h>

#include <algorithm>

namespace tav::platform {
namespace {

// Size of the read buffer in stream_at, and so the largest piece a sink ever receives.
constexpr std::size_t kChunk = 64 * 1024;
// DOS date of 1 January 1980 (the format's epoch), 00:00.
constexpr zip_uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;

// The secondary code is passed on only for ZIP_ET_SYS errors, where it is an errno. Otherwise it
// is 0, so other kinds of secondary code are never taken for an errno.
AppError convert(const zip_error_t* err) {
  int sys = zip_error_system_type(err) == ZIP_ET_SYS ? zip_error_code_system(err) : 0;
  return AppError::from_zip(zip_error_code_zip(err), sys);
}

AppError convert(zip_t* archive) { return convert(zip_get_error(archive)); }

}  // namespace

// zip_discard frees the archive without writing pending changes, so a writer dropped before finish
// drops its queued entries instead of writing them.
void ZipCloser::operator()(zip_t* archive) const { zip_discard(archive); }

namespace {

// zip_open reports failure only as an integer code. It is wrapped in a temporary zip_error_t to
// reach the shared conversion, and that is finalized before returning.
Result<ZipHandle> open_archive(const Path& path, int flags) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), flags, &code);
  if (archive) return ZipHandle(archive);
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  AppError e = convert(&err);
  zip_error_fini(&err);
  return fail(std::move(e));
}

}  // namespace

// The path is first created or truncated through open_file and closed again, so it exists with
// that call's permissions before libzip takes it over.
Result<ZipWriter> ZipWriter::create(const Path& path) {
  TAV_ASSIGN(FileHandle file, open_file(path, OpenMode::write_truncate));
  TAV_TRY(file.close());
  TAV_ASSIGN(ZipHandle archive, open_archive(path, ZIP_CREATE | ZIP_TRUNCATE));
  return ZipWriter(path, std::move(archive));
}

// Takes ownership of source. A null source means its creation failed, so the error is read from
// the archive. If zip_file_add fails the source is still ours and is freed; after success the
// archive owns it, so later settings failures return without freeing it.
Status ZipWriter::add(std::string_view name, zip_source_t* source) {
  zip_t* za = archive_.get();
  if (!source) return fail(convert(za));
  zip_int64_t idx = zip_file_add(za, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    zip_source_free(source);
    return fail(convert(za));
  }
  // Every entry gets the same compression, time stamp and regular-file mode, so equal inputs give
  // equal entry metadata. The Unix mode sits in the high 16 bits of the external attributes.
  auto i = static_cast<zip_uint64_t>(idx);
  if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 6) != 0 ||
      zip_file_set_dostime(za, i, 0, kDosDate1980, 0) != 0 ||
      zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, (S_IFREG | 0644u) << 16) != 0)
    return fail(convert(za));
  return {};
}

// A deque keeps each stored string at a fixed address as more are added. This matters because the
// buffer source points at held.data() with freep 0 and is read only when zip_close runs.
Status ZipWriter::add_bytes(std::string_view name, std::string bytes) {
  const std::string& held = held_.emplace_back(std::move(bytes));
  return add(name, zip_source_buffer(archive_.get(), held.data(), held.size(), 0));
}

Status ZipWriter::add_file(std::string_view name, const Path& file) {
  return add(name, zip_source_file(archive_.get(), file.c_str(), 0, 0));
}

// If zip_close fails, the handle stays owned and the destructor discards it. Held payloads are
// dropped only after close has read them, and the file is then reopened read-only so it can be
// fsynced through the fs layer.
Status ZipWriter::finish() {
  zip_t* za = archive_.get();
  if (zip_close(za) != 0) return fail(convert(za));
  archive_.release();  // closed: zip_close freed it
  held_.clear();
  TAV_ASSIGN(FileHandle file, open_file(path_, OpenMode::read));
  TAV_TRY(fs().sync(file.fd()));
  return file.close();
}

// ZIP_CHECKCONS makes libzip check the archive's consistency at open, so a damaged archive fails
// here rather than partway through reads.
Result<ZipReader> ZipReader::open(const Path& path) {
  TAV_ASSIGN(ZipHandle archive, open_archive(path, ZIP_RDONLY | ZIP_CHECKCONS));
  return ZipReader(std::move(archive));
}

// On a failed open the buffer source is still ours and is freed here; on success the archive owns
// it. With freep 0 the caller's bytes are never freed by libzip.
Result<ZipReader> ZipReader::open_memory(std::string_view bytes) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &err) : nullptr;
  if (!archive) {
    if (source) zip_source_free(source);
    AppError e = convert(&err);
    zip_error_fini(&err);
    return fail(std::move(e));
  }
  zip_error_fini(&err);
  return ZipReader(ZipHandle(archive));
}

// A negative count from libzip is reported as zero entries.
std::uint64_t ZipReader::entry_count() const {
  zip_int64_t n = zip_get_num_entries(archive_.get(), 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

// A missing name fails the whole listing, while a missing size becomes 0.
Result<std::vector<ZipReader::Entry>> ZipReader::entries() const {
  zip_t* za = archive_.get();
  std::vector<Entry> out;
  std::uint64_t n = entry_count();
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return fail(convert(za));
    out.push_back({st.name, (st.valid & ZIP_STAT_SIZE) ? st.size : 0});
  }
  return out;
}

// Matches the raw stored name bytes exactly; a missing entry returns the archive's lookup error.
Result<zip_uint64_t> ZipReader::locate(std::string_view name) const {
  zip_int64_t idx = zip_name_locate(archive_.get(), std::string(name).c_str(), ZIP_FL_ENC_RAW);
  if (idx < 0) return fail(convert(archive_.get()));
  return static_cast<zip_uint64_t>(idx);
}

Status ZipReader::stream(std::string_view name, std::uint64_t limit, const AppError& too_large,
                         const Sink& sink) const {
  TAV_ASSIGN(zip_uint64_t idx, locate(name));
  return stream_at(idx, limit, too_large, sink);
}

Status ZipReader::stream_at(std::uint64_t idx, std::uint64_t limit, const AppError& too_large,
                         const Sink& sink) const {
  zip_t* za = archive_.get();
  zip_file_t* file = zip_fopen_index(za, idx, 0);
  if (!file) return fail(convert(za));
  // zip_fclose runs on every return path, sink failures included.
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
  std::string buf(kChunk, '\0');
  std::uint64_t total = 0;
  for (;;) {
    // Never ask for more than one byte past the limit.
    std::uint64_t want = std::min<std::uint64_t>(kChunk, limit - std::min(limit, total) + 1);
    zip_int64_t n = zip_fread(file, buf.data(), want);
    if (n < 0) return fail(convert(zip_file_get_error(file)));
    if (n == 0) return {};
    total += static_cast<std::uint64_t>(n);
    if (total > limit) return fail(too_large);
    TAV_TRY(sink(std::string_view(buf.data(), static_cast<std::size_t>(n))));
  }
}

Result<std::string> ZipReader::read(std::string_view name, std::uint64_t limit,
                                    const AppError& too_large) const {
  TAV_ASSIGN(zip_uint64_t idx, locate(name));
  // Room for the declared size up front (never more than the limit), so that
  // a large entry is not copied through a chain of growing buffers.
  std::string out;
  // A failed stat only skips the reservation, because locate has already found the entry; the real
  // length is still bounded by stream_at.
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_.get(), idx, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
    out.reserve(std::min<std::uint64_t>(st.size, limit));
  TAV_TRY(stream_at(idx, limit, too_large, [&out](std::string_view piece) -> Status {
    out += piece;
    return {};
  }));
  return out;
}

}  // namespace tav::platform
