/*
 * Carries out the two erase levels and the preview and check around them. preview counts what an
 * erase would touch, using the index and the keychain. erase_level1 deletes the roster rows and
 * compacts the database. It then blanks student lists in every lesson-file variant and removes
 * quarantined indexes. erase_level2 checks the typed word, clears keychain accounts and wipes the
 * index. It then swaps the caller's IndexDb for an in-memory one while remove_user_files deletes
 * files, reopens the file index and runs verify_clean. Both levels report what remains as labelled
 * leftovers instead of failing on it.
 */
#include "services/erase.h"

#include "json.h"
#include "services/storage.h"
#include "services/text.h"

namespace tav::erase {
namespace {

using platform::Path;

// Every name under which a lesson folder may hold a copy of the lesson; level 1 scrubs each one,
// because a student list left in any single copy would survive the erase.
constexpr const char* kLessonFiles[] = {"lesson.json", "lesson.prev.json", "lesson.json.tmp",
                                        "lesson.v1.bak.json", "lesson.corrupt.json"};

// Quarantined damaged indexes: data-directory entries "index.corrupt-…".
std::vector<Path> corrupt_indexes(const Path& data_dir) {
  std::vector<Path> out;
  auto names = platform::fs().list_dir(data_dir);
  // A data directory that cannot be listed yields no paths, so callers treat it as having no
  // quarantined indexes.
  if (!names) return out;
  for (const std::string& name : *names)
    if (name.size() > 13 && name.starts_with("index.corrupt-")) out.push_back(data_dir / name);
  return out;
}

// Empties a non-empty /classroom/picker/students list in one lesson file.
// Returns false when a student list stays behind.
bool clear_students(const Path& file) {
  auto text = platform::read_file(file);
  if (!text) return true;  // unreadable or absent: nothing to do
  auto doc = parse_json(*text);
  // Text that is not valid JSON cannot be edited, so the file counts as clean only when the quoted
  // word "students" appears nowhere in it; otherwise the caller reports it as a leftover.
  if (!doc) return text->find("\"students\"") == std::string::npos;
  auto ptr = nlohmann::json::json_pointer("/classroom/picker/students");
  // contains with a pointer is false when any step of the path is missing, so lessons without a
  // picker are neither touched nor rewritten.
  if (!doc->contains(ptr)) return true;
  auto& students = (*doc)[ptr];
  // A non-array value or an already empty list needs no rewrite; only a list with entries leads to
  // a write.
  if (!students.is_array() || students.empty()) return true;
  students = nlohmann::json::array();
  // A failed write returns false, so the caller records the file as a leftover.
  return platform::write_atomic(file, storage::serialize(*doc)).has_value();
}

// Providers whose key is in the keychain, with their accounts.
Result<std::vector<std::string>> stored_accounts(platform::SecretStore& secrets) {
  std::vector<std::string> out;
  for (std::string_view provider : platform::kByokProviders) {
    // A failure to derive an account name or to read the keychain aborts the whole listing rather
    // than skipping that provider.
    TAV_ASSIGN(std::string account, platform::byok_account(provider));
    TAV_ASSIGN(auto value, secrets.get(account));
    // Only accounts holding a value count, so providers never configured are left out of both
    // counts and removal.
    if (value) out.push_back(std::move(account));
  }
  return out;
}

// Step 5 of level 2: the files of the index, set-aside indexes, the library,
// settings, feedback state, 3D cache and logs, stopping at the first failure.
Status remove_user_files(const ErasePaths& paths) {
  std::vector<Path> order;
  // The database file and its -wal, -shm and -journal companions go first, each named by appending
  // the suffix to db_path.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    order.push_back(Path(paths.db_path.string() + suffix));
  for (Path& p : corrupt_indexes(paths.data_dir)) order.push_back(std::move(p));
  for (const char* name :
       {"lessons", "trash", "settings.json", "feedback_device_id", "feedback_queue.json"})
    order.push_back(paths.data_dir / name);
  order.push_back(paths.cache_dir);
  order.push_back(paths.log_dir);
  // TAV_TRY returns on the first failed removal and leaves later paths in place; a path that does
  // not exist passes through remove_path as removed.
  for (const Path& p : order) TAV_TRY(remove_path(p));
  return {};
}

}  // namespace

OJson to_json(const Preview& p) {
  OJson j = OJson::object();
  j["lessons"] = p.lessons;
  j["trashed"] = p.trashed;
  j["rosterNames"] = p.roster_names;
  j["aiCards"] = p.ai_cards;
  j["byokKeys"] = p.byok_keys;
  return j;
}

OJson to_json(const EraseReport& r) {
  OJson j = OJson::object();
  j["level"] = r.level;
  j["removedRosterNames"] = r.removed_roster_names;
  j["removedLessons"] = r.removed_lessons;
  j["secretsCleared"] = r.secrets_cleared;
  j["verifiedClean"] = r.verified_clean;
  j["leftovers"] = r.leftovers;
  return j;
}

bool confirm_ok(std::string_view typed) {
  std::string word;
  for (std::size_t pos = 0; pos < typed.size();) {
    std::size_t start = pos;
    char32_t c = text::next_code_point(typed, pos);
    if (!text::is_space(c)) word.append(typed.substr(start, pos - start));
  }
  // X O-acute A / X O A-acute, each precomposed or O/A + U+0301.
  return word == "XO\xC3\x81" || word == "X\xC3\x93" "A" || word == "XOA\xCC\x81" ||
         word == "XO\xCC\x81" "A";
}

Status remove_path(const Path& path) {
  // A failing stat is returned as an error, but a path that stat reports as absent succeeds at
  // once.
  TAV_ASSIGN(auto info, platform::fs().stat(path));
  if (!info) return {};
  if (info->is_dir) return platform::fs().remove_tree(path);
  auto removed = platform::fs().remove_file(path);
  // A file that vanishes between the stat and the removal still counts as removed.
  if (!removed && removed.error().code == ErrorCode::E_NOT_FOUND) return {};
  return removed;
}

Result<Preview> preview(IndexDb& db, platform::SecretStore& secrets) {
  Preview p;
  TAV_ASSIGN(auto accounts, stored_accounts(secrets));
  p.byok_keys = static_cast<std::int64_t>(accounts.size());
  // Active and trashed lessons are counted separately; level 2 adds the two to get
  // removed_lessons.
  TAV_ASSIGN(p.lessons, db.count_active_lessons());
  TAV_ASSIGN(auto trash, db.list_trash());
  p.trashed = static_cast<std::int64_t>(trash.size());
  TAV_ASSIGN(p.roster_names, db.table_count("classroom_rosters"));
  TAV_ASSIGN(p.ai_cards, db.table_count("ai_analyses"));
  return p;
}

Result<EraseReport> erase_level1(IndexDb& db, const Path& data_dir) {
  EraseReport report;
  report.level = 1;
  // The count is taken before the delete, so it reports how many roster rows the erase removed.
  TAV_ASSIGN(report.removed_roster_names, db.table_count("classroom_rosters"));
  TAV_TRY(db.exec("DELETE FROM classroom_rosters"));
  // Deleted rows can linger in free pages and in the write-ahead log; checkpointing, vacuuming and
  // checkpointing again flushes the log around the rebuilt file. A failure here stops before any
  // lesson file is touched.
  if (!db.exec("PRAGMA wal_checkpoint(TRUNCATE); VACUUM; PRAGMA wal_checkpoint(TRUNCATE);"))
    return fail(AppError::make(ErrorCode::E_BUSY, "Chưa dọn được dấu vết trong cơ sở dữ liệu"));
  Path lessons = data_dir / "lessons";
  if (auto entries = platform::fs().list_dir(lessons)) {
    for (const std::string& entry : *entries)
      for (const char* name : kLessonFiles) {
        Path file = lessons / entry / name;
        // Every entry of the lessons folder is tried with every file name; absent files pass,
        // because clear_students treats an unreadable file as nothing to do.
        if (!clear_students(file)) report.leftovers.push_back("lesson-file:" + file.string());
      }
  }
  for (const Path& file : corrupt_indexes(data_dir))
    if (!remove_path(file)) report.leftovers.push_back("corrupt-index:" + file.string());
  // The rows are counted again after all the steps, so any remaining roster row becomes a
  // leftover.
  TAV_ASSIGN(std::int64_t left, db.table_count("classroom_rosters"));
  if (left > 0) report.leftovers.push_back("classroom_rosters:" + std::to_string(left));
  report.verified_clean = report.leftovers.empty();
  return report;
}

Result<EraseReport> erase_level2(IndexDb& db, platform::SecretStore& secrets,
                                 const ErasePaths& paths, std::string_view confirm) {
  // The word is checked before anything is read or removed, so a wrong word changes nothing.
  if (!confirm_ok(confirm))
    return fail(AppError::input("Cần nhập đúng chữ XOÁ để xác nhận").with_str("expected", "XOÁ"));
  TAV_ASSIGN(Preview before, preview(db, secrets));
  EraseReport report;
  report.level = 2;
  report.removed_roster_names = before.roster_names;
  report.removed_lessons = before.lessons + before.trashed;
  TAV_ASSIGN(auto accounts, stored_accounts(secrets));
  for (const std::string& account : accounts) {
    // A failed removal returns at once; accounts removed before it stay gone, and no report is
    // returned.
    TAV_TRY(secrets.remove(account));
    report.secrets_cleared += 1;
  }
  TAV_TRY(db.wipe_user_data(false));

  // The file is closed (an in-memory index stands in) while it is deleted.
  TAV_ASSIGN(db, IndexDb::open_in_memory());
  // If reopening the index at db_path fails, that error is returned instead, and the removal error
  // is lost.
  Status removed = remove_user_files(paths);
  TAV_ASSIGN(db, IndexDb::open(paths.db_path));
  TAV_TRY(removed);

  // Leftovers come from re-inspecting the new index, the keychain and the paths, not from the
  // results of the removal steps.
  TAV_ASSIGN(report.leftovers, verify_clean(db, secrets, paths));
  report.verified_clean = report.leftovers.empty();
  return report;
}

Result<std::vector<std::string>> verify_clean(IndexDb& db, platform::SecretStore& secrets,
                                              const ErasePaths& paths) {
  std::vector<std::string> left;
  TAV_ASSIGN(auto counts, db.user_row_counts());
  for (const auto& [table, count] : counts)
    if (count > 0) left.push_back(table + ":" + std::to_string(count));
  TAV_ASSIGN(auto accounts, stored_accounts(secrets));
  for (const std::string& account : accounts) left.push_back("keychain:" + account);
  const std::pair<Path, const char*> present[] = {
      {paths.data_dir / "lessons", "lessons"},
      {paths.data_dir / "trash", "trash"},
      {paths.data_dir / "feedback_device_id", "feedback_device_id"},
      {paths.data_dir / "feedback_queue.json", "feedback_queue"},
      {paths.cache_dir, "nvidia-3d-cache"},
      {paths.log_dir, "logs"},
  };
  for (const auto& [path, label] : present)
    if (platform::exists(path)) left.push_back(label);
  for (const Path& file : corrupt_indexes(paths.data_dir))
    left.push_back("corrupt-index:" + file.string());
  return left;
}

}  // namespace tav::erase
