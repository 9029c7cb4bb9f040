// Small lesson documents for storage tests, written compactly with sorted
// members so that the text the store hands back equals the bytes saved; and
// whole-file helpers for checking what the code left on disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>

#include "services/storage.h"
#include "support.h"

using tav::testing::TempDir;

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string lesson_doc(const std::string& id, const std::string& title, int strokes = 0) {
  tav::migrate::Json page{{"id", "pg_1"}, {"strokes", tav::migrate::Json::array()}, {"paper", "grid_5mm"}};
  for (int i = 0; i < strokes; ++i) page["strokes"].push_back({{"id", "st_" + std::to_string(i)}});
  tav::migrate::Json doc{{"schemaVersion", 2}, {"id", id},        {"title", title},
                         {"updatedAtMs", 1700000000000}, {"pages", {page}}};
  return tav::storage::serialize(doc);
}

// Every file under `dir` (relative path -> bytes), to prove that nothing changed.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(dir)) return files;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[std::filesystem::relative(e.path(), dir).string()] = slurp(e.path());
  return files;
}
