// The whole library in one self-checking ZIP package (".tavellabackup"):
// export writes every folder, every lesson outside the trash and its assets,
// an index and a manifest of SHA-256 checksums; restore verifies everything
// in a package before writing anything, then merges it into the library
// without overwriting (a taken lesson id comes back as <id>_r<n>).
// Callers hold the database lock for the whole operation.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/fs.h"
#include "platform/zip.h"
#include "services/index_db.h"

namespace tav::backup {

using OJson = nlohmann::ordered_json;

inline constexpr std::uint64_t kMaxEntries = 50'000;
inline constexpr std::uint64_t kMaxTotalBytes = 2'147'483'648;  // 2 GiB of declared content
inline constexpr std::uint64_t kMaxManifestBytes = 33'554'432;  // 32 MiB
inline constexpr std::uint64_t kMaxDocumentBytes = 67'108'864;  // index.json, lesson.json
inline constexpr std::uint64_t kMaxAssetBytes = 104'857'600;    // assets, any checksummed entry

struct ExportSummary {
  std::vector<std::string> skipped;  // lessons that could not be opened
  std::uint64_t lessons = 0;
  std::uint64_t folders = 0;
  std::uint64_t assets = 0;
  std::uint64_t bytes = 0;  // lesson.json and asset entries
};

struct RestoreSummary {
  std::uint64_t lessons_restored = 0;
  std::uint64_t lessons_renamed = 0;
  std::uint64_t folders_restored = 0;
  std::uint64_t assets_restored = 0;
};

OJson to_json(const ExportSummary& s);
OJson to_json(const RestoreSummary& s);

// What an entry name stands for in a package.
struct EntryClass {
  enum Kind { manifest, index, lesson, asset } kind;
  std::string id;    // lesson, asset
  std::string hash;  // asset
  std::string ext;   // asset
};
// E_INPUT "Gói sao lưu chứa đường dẫn không hợp lệ" with detail entry (the
// first 60 characters of the name) for a name that is not one of the four.
Result<EntryClass> classify(std::string_view name);

// Writes the package to `dest` through dest-with-extension-"tavellabackup.tmp",
// renamed over `dest` only once complete and flushed. A failed export leaves
// `dest` as it was.
Result<ExportSummary> export_library(IndexDb& db, const platform::Path& data_dir,
                                     const platform::Path& dest, std::int64_t now);

// A package that passed every check; what phase 2 writes from.
struct Verified {
  std::vector<LessonMeta> lesson_records;
  std::vector<Folder> folders;
  // An asset entry with the hash and extension of its name.
  struct Asset {
    std::string entry;
    std::string hash;
    std::string ext;
  };
  // Lesson ids in package order, each with its asset entries.
  struct Lesson {
    std::string id;
    std::vector<Asset> assets;
  };
  std::vector<Lesson> lessons;
};

// Phase 1: every check of the package, reading only.
Result<Verified> verify(const platform::ZipReader& zip);

// Verifies the package at `package` completely, then writes folders, lessons,
// assets and index rows. Nothing is written when a check fails; a write
// failure midway keeps what was restored before it.
Result<RestoreSummary> restore(IndexDb& db, const platform::Path& data_dir,
                               const platform::Path& package, std::int64_t now);

}  // namespace tav::backup
