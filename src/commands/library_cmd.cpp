// Library, trash, folder and roster commands: each is index work only. The
// database lock is held just for the database call; replies are built and the
// log line written after it is released.
#include "commands/registry.h"

namespace tav::commands {
namespace {

// Runs `work` on the locked index and returns its result once the lock is
// released again.
template <class Work>
auto with_db(const Call& call, Work&& work) -> decltype(work(std::declval<IndexDb&>())) {
  TAV_ASSIGN(DbGuard db, call.state.db());
  return work(*db);
}

// A reply of JSON null for work without a value, or the value's JSON form.
template <class T>
Result<Reply> reply(Result<T>&& result) {
  if (!result) return fail(std::move(result.error()));
  if constexpr (std::is_void_v<T>) return OJson(nullptr);
  else return OJson(std::move(*result));
}

// A lesson list written straight to its JSON text.
Result<Reply> lessons_reply(Result<std::vector<LessonMeta>>&& lessons) {
  if (!lessons) return fail(std::move(lessons.error()));
  return JsonText{lessons_json(*lessons)};
}

Result<Reply> library_list(const Call& call) {
  FolderFilter filter;
  if (!call.boolean("all")) filter = call.opt_text("folderId");
  auto text = with_db(call, [&](IndexDb& db) { return db.list_lessons_json(filter); });
  if (!text) return fail(std::move(text.error()));
  return JsonText{std::move(*text)};
}

Result<Reply> library_search(const Call& call) {
  return lessons_reply(with_db(call, [&](IndexDb& db) { return db.search(call.text("query"), 50); }));
}

Result<Reply> trash_list(const Call& call) {
  return lessons_reply(with_db(call, [](IndexDb& db) { return db.list_trash(); }));
}

Result<Reply> lesson_trash(const Call& call) {
  std::int64_t now = now_ms();
  return reply(with_db(call, [&](IndexDb& db) { return db.trash_lesson(call.text("id"), now); }));
}

Result<Reply> lesson_untrash(const Call& call) {
  return reply(with_db(call, [&](IndexDb& db) { return db.restore_lesson(call.text("id")); }));
}

Result<Reply> lesson_move(const Call& call) {
  std::int64_t now = now_ms();
  return reply(with_db(call, [&](IndexDb& db) {
    return db.set_lesson_folder(call.text("id"), call.opt_text("folderId"), now);
  }));
}

Result<Reply> lesson_pin(const Call& call) {
  return reply(with_db(
      call, [&](IndexDb& db) { return db.pin_lesson(call.text("id"), call.boolean("pinned")); }));
}

Result<Reply> folder_list(const Call& call) {
  return reply(with_db(call, [](IndexDb& db) { return db.list_folders(); }));
}

Result<Reply> folder_create(const Call& call) {
  TAV_ASSIGN(std::string id, new_record_id("fld_"));
  std::int64_t now = now_ms();
  return reply(with_db(call, [&](IndexDb& db) {
    return db.create_folder(id, call.opt_text("parentId"), call.text("name"), now);
  }));
}

Result<Reply> folder_rename(const Call& call) {
  std::int64_t now = now_ms();
  return reply(with_db(call, [&](IndexDb& db) {
    return db.rename_folder(call.text("id"), call.text("name"), now);
  }));
}

Result<Reply> folder_delete(const Call& call) {
  return reply(with_db(call, [&](IndexDb& db) { return db.delete_folder(call.text("id")); }));
}

Result<Reply> roster_list(const Call& call) {
  return reply(
      with_db(call, [&](IndexDb& db) { return db.list_roster(call.text("classLabel")); }));
}

Result<Reply> roster_add(const Call& call) {
  TAV_ASSIGN(std::string id, new_record_id("r"));
  std::int64_t now = now_ms();
  return reply(with_db(call, [&](IndexDb& db) {
    return db.add_roster_name(id, call.text("classLabel"), call.text("name"), now);
  }));
}

Result<Reply> roster_remove(const Call& call) {
  return reply(with_db(call, [&](IndexDb& db) { return db.delete_roster_name(call.text("id")); }));
}

Result<Reply> roster_mark_picked(const Call& call) {
  std::int64_t now = now_ms();
  return reply(with_db(call, [&](IndexDb& db) { return db.mark_picked(call.text("id"), now); }));
}

constexpr ArgSpec kId{"id", ArgType::text};

}  // namespace

void register_library_commands(Registry& registry) {
  struct Row {
    const char* name;
    std::vector<ArgSpec> args;
    Result<Reply> (*handler)(const Call&);
  };
  const Row rows[] = {
      {"library_list", {{"folderId", ArgType::opt_text}, {"all", ArgType::boolean}}, library_list},
      {"library_search", {{"query", ArgType::text}}, library_search},
      {"trash_list", {}, trash_list},
      {"lesson_trash", {kId}, lesson_trash},
      {"lesson_untrash", {kId}, lesson_untrash},
      {"lesson_move", {kId, {"folderId", ArgType::opt_text}}, lesson_move},
      {"lesson_pin", {kId, {"pinned", ArgType::boolean}}, lesson_pin},
      {"folder_list", {}, folder_list},
      {"folder_create", {{"parentId", ArgType::opt_text}, {"name", ArgType::text}}, folder_create},
      {"folder_rename", {kId, {"name", ArgType::text}}, folder_rename},
      {"folder_delete", {kId}, folder_delete},
      {"roster_list", {{"classLabel", ArgType::text}}, roster_list},
      {"roster_add", {{"classLabel", ArgType::text}, {"name", ArgType::text}}, roster_add},
      {"roster_remove", {kId}, roster_remove},
      {"roster_mark_picked", {kId}, roster_mark_picked},
  };
  for (const Row& row : rows)
    registry.add({.name = row.name, .args = row.args, .handler = row.handler});
}

}  // namespace tav::commands
