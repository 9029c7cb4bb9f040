// The lesson store: each lesson's document as files in lessons/<id>/, written
// through a temporary file, flushed, renamed into place and the directory
// flushed, with the previous good revision kept beside the current one. On
// reading it falls back to the temporary or the previous copy when the
// current file is missing, and keeps a version-1 document before converting
// it. Saves and restores of every lesson are serialised by one process-wide
// lock; loads and the other reads take no lock (their callers hold the
// database lock).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/fs.h"
#include "services/assets.h"
#include "services/migrate.h"

namespace tav::storage {

using Json = migrate::Json;

inline constexpr std::size_t kMaxLessonBytes = 67'108'864;  // 64 MiB, inclusive

struct LoadedLesson {
  std::optional<unsigned> migrated_from;     // 1 when converted during this load
  std::string json;                          // compact, members sorted
  std::vector<std::string> roster_names;     // lifted from a version-1 document
  std::optional<std::string> recovered_from; // "tmp" or "prev"
  std::uint64_t dropped_assets = 0;
  bool needs_save = false;                   // converted: the caller writes it back
};

struct SaveRevisionInfo {
  std::int64_t updated_at_ms = 0;
  std::uint64_t page_count = 1;
  std::uint64_t stroke_count = 0;
  std::uint64_t size_bytes = 0;
  std::string checksum_sha256;
};

struct LessonSaveHistory {
  std::optional<SaveRevisionInfo> current;
  std::optional<SaveRevisionInfo> previous;
  bool has_v1_backup = false;
};

// Stores `json_bytes` byte for byte as lesson.json after the size, JSON,
// schema and id checks (which need no lock and change nothing on failure);
// a good current copy becomes lesson.prev.json. Returns the SHA-256 hex of
// the bytes. A failure leaves lesson.json and lesson.prev.json as they were
// (or lesson.prev.json refreshed with the unchanged current document).
// When `parsed` is given it receives the parsed document, so that a caller
// needing it does not parse the bytes a second time.
Result<std::string> save_lesson(const platform::Path& data_dir, std::string_view id, ParseInput json,
                                FastJson* parsed = nullptr);

// The current document; when lesson.json is missing a good temporary or
// previous copy is used and promoted. E_CORRUPT with detail hasPrev when
// lesson.json is not JSON; a file that cannot be read (now) is that I/O
// error, and nothing is recovered over it. A version-1 document is kept once
// as lesson.v1.bak.json and converted (not written back here).
Result<LoadedLesson> load_lesson(const platform::Path& data_dir, std::string_view id);

// Carries `id` and is either a valid version-2 document or a version-1
// document with a pages array; `source` is the text it was parsed from, when
// at hand (see migrate::validate_v2).
bool is_good_copy(FastValue doc, std::string_view id, std::optional<std::string_view> source = std::nullopt);

// Puts lesson.prev.json back as lesson.json; a good current copy becomes the
// previous one, a bad one is moved to lesson.corrupt.json. Returns the
// restored document's text (compact, members sorted).
Result<std::string> restore_prev(const platform::Path& data_dir, std::string_view id);

// Summary of one stored revision; nothing when it is not a good copy.
std::optional<SaveRevisionInfo> revision_info(const platform::Path& path, std::string_view id);

Result<LessonSaveHistory> save_history(const platform::Path& data_dir, std::string_view id);

// Valid ids of the directories under lessons/, in directory order.
std::vector<std::string> list_lesson_ids(const platform::Path& data_dir);

// Removes the lesson directory with everything in it; a missing one is fine.
Status purge_lesson_dir(const platform::Path& data_dir, std::string_view id);

// Page and stroke counts as the library and the save history count them.
std::uint64_t page_count(FastValue doc);
std::uint64_t stroke_count(FastValue doc);

// Compact text with members in ascending byte order.
std::string serialize(const Json& doc);

// Stores embedded resources of a document being converted in its lesson's
// assets folder and remembers every reference it produced.
class DirSink : public migrate::AssetSink {
 public:
  explicit DirSink(platform::Path lesson_dir) : dir_(std::move(lesson_dir)) {}
  Result<Json> put(std::string_view bytes, std::string_view mime) override;
  const std::vector<assets::AssetRef>& stored() const { return stored_; }

 private:
  platform::Path dir_;
  std::vector<assets::AssetRef> stored_;
};

}  // namespace tav::storage
