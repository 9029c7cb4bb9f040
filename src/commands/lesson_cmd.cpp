// Lesson commands: new ids, save, open, restore and history of one lesson,
// delete forever and the trash purge. Library work holds the database lock
// for its whole database and file work; the lock is released before the
// command's log line is written.
#include "commands/registry.h"
#include "platform/crypto.h"
#include "services/library.h"

namespace tav::commands {
namespace {

OJson revision_json(const std::optional<storage::SaveRevisionInfo>& info) {
  if (!info) return nullptr;
  OJson j = OJson::object();
  j["updatedAtMs"] = info->updated_at_ms;
  j["pageCount"] = info->page_count;
  j["strokeCount"] = info->stroke_count;
  j["sizeBytes"] = info->size_bytes;
  j["checksumSha256"] = info->checksum_sha256;
  return j;
}

Result<Reply> lesson_save(const Call& call) {
  std::int64_t now = now_ms();
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_ASSIGN(library::SaveReceipt receipt, library::save(*db, call.state.data_dir, call.text("id"),
                                                         call.json_text("json"), call.opt_text("folderId"), now));
  OJson j = OJson::object();
  j["checksumSha256"] = std::move(receipt.checksum_sha256);
  j["savedAtMs"] = receipt.saved_at_ms;
  j["strokeCount"] = receipt.stroke_count;
  return j;
}

Result<Reply> lesson_open(const Call& call) {
  std::int64_t now = now_ms();
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_ASSIGN(storage::LoadedLesson loaded, library::open(*db, call.state.data_dir, call.text("id"), now));
  // The document text is escaped straight into the reply, not copied into a DOM first.
  OJson rest = OJson::object();
  rest["migratedFrom"] = loaded.migrated_from ? OJson(*loaded.migrated_from) : OJson(nullptr);
  rest["recoveredFrom"] = loaded.recovered_from ? OJson(*loaded.recovered_from) : OJson(nullptr);
  rest["droppedAssets"] = loaded.dropped_assets;
  std::string tail = rest.dump();
  JsonText reply;
  reply.text.reserve(loaded.json.size() + loaded.json.size() / 8 + tail.size() + 16);
  reply.text = "{\"json\":";
  append_json_string(reply.text, loaded.json);
  reply.text += ',';
  reply.text.append(tail, 1);
  return reply;
}

Result<Reply> lesson_restore_prev(const Call& call) {
  std::int64_t now = now_ms();
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_ASSIGN(std::string text, library::restore_prev(*db, call.state.data_dir, call.text("id"), now));
  return OJson(std::move(text));
}

// Reads files only; takes no database lock.
Result<Reply> lesson_save_history(const Call& call) {
  TAV_ASSIGN(storage::LessonSaveHistory h, storage::save_history(call.state.data_dir, call.text("id")));
  OJson j = OJson::object();
  j["current"] = revision_json(h.current);
  j["previous"] = revision_json(h.previous);
  j["hasV1Backup"] = h.has_v1_backup;
  return j;
}

Result<Reply> lesson_delete_forever(const Call& call) {
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_TRY(library::delete_forever(*db, call.state.data_dir, call.text("id")));
  return OJson(nullptr);
}

Result<Reply> trash_purge_expired(const Call& call) {
  std::int64_t now = now_ms();
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_ASSIGN(std::vector<std::string> purged, library::purge_expired(*db, call.state.data_dir, now));
  return OJson(std::move(purged));
}

}  // namespace

// 24 secure random bytes as hex, of which the first 20 digits follow the prefix.
Result<std::string> new_record_id(std::string_view prefix) {
  TAV_ASSIGN(std::string hex, platform::random_hex(24));
  return std::string(prefix) + hex.substr(0, 20);
}

void register_lesson_commands(Registry& registry) {
  registry.add({.name = "lesson_new_id",
                .args = {},
                .handler = [](const Call&) -> Result<Reply> {
                  TAV_ASSIGN(std::string id, new_record_id("les_"));
                  return OJson(id);
                },
                .logged = false});
  const ArgSpec id{"id", ArgType::text};
  registry.add({.name = "lesson_save",
                .args = {id, {"json", ArgType::text}, {"folderId", ArgType::opt_text}},
                .handler = lesson_save});
  registry.add({.name = "lesson_open", .args = {id}, .handler = lesson_open});
  registry.add({.name = "lesson_restore_prev", .args = {id}, .handler = lesson_restore_prev});
  registry.add({.name = "lesson_save_history", .args = {id}, .handler = lesson_save_history});
  registry.add({.name = "lesson_delete_forever", .args = {id}, .handler = lesson_delete_forever});
  registry.add({.name = "trash_purge_expired", .args = {}, .handler = trash_purge_expired});
}

}  // namespace tav::commands
