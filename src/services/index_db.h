// The library's index: one SQLite connection to index.sqlite holding lesson
// records, folders, the search index, the roster, asset references, settings
// and the telemetry queue. Not thread-safe: the application keeps it behind
// its database lock and uses it from one thread at a time.
#pragma once

#include <sqlite3.h>

#include <string_view>
#include <utility>

#include "error.h"
#include "platform/fs.h"

namespace tav {

class IndexDb {
 public:
  // Creates the parent directory and the file when missing, applies the
  // connection settings and the schema. A file that is not a database or
  // is damaged fails with E_CORRUPT.
  static Result<IndexDb> open(const platform::Path& path);
  // The same on a private in-memory database.
  static Result<IndexDb> open_in_memory();

  IndexDb(IndexDb&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  IndexDb& operator=(IndexDb&& o) noexcept;
  IndexDb(const IndexDb&) = delete;
  IndexDb& operator=(const IndexDb&) = delete;
  ~IndexDb();

  // Runs one or more statements without results.
  Status exec(const char* sql);
  sqlite3* handle() const { return db_; }

 private:
  explicit IndexDb(sqlite3* db) : db_(db) {}
  static Result<IndexDb> open_uri(const std::string& uri);
  Status init();

  sqlite3* db_;
};

}  // namespace tav
