// Asset and picked-file commands: binary uploads take the bytes as the body
// and their other arguments as headers; downloads answer with bare bytes.
// Asset writes take no lock (content addressing and the final rename make
// concurrent writes of the same content end in one file); the database lock
// is held only to record an upload for an indexed lesson.
#include "commands/registry.h"
#include "services/assets.h"

namespace tav::commands {
namespace {

const AppError kBinaryRequired = AppError::input("Yêu cầu cần dữ liệu nhị phân");

// Text after the last "." of the file name, lower-cased; "bin" without one.
std::string picked_ext(const platform::Path& path) {
  std::string name = path.filename().string();
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "bin";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

Result<Reply> asset_put(const Call& call) {
  TAV_ASSIGN(std::string lesson_id, call.header("x-lesson-id"));
  TAV_ASSIGN(std::string ext, call.header("x-ext"));
  TAV_ASSIGN(platform::Path dir, lesson_dir(call.state.data_dir, lesson_id));
  TAV_ASSIGN(assets::AssetRef ref, assets::put_asset(dir, call.body, ext));
  {
    // A lesson never saved has no row yet: the file stays, nothing is recorded.
    TAV_ASSIGN(DbGuard db, call.state.db());
    TAV_ASSIGN(std::optional<LessonMeta> lesson, db->get_lesson(lesson_id));
    if (lesson)
      TAV_TRY(db->record_asset(lesson_id, ref.hash, ref.ext, ref.mime, static_cast<std::int64_t>(ref.bytes),
                               now_ms()));
  }
  return ref.to_json<OJson>();
}

Result<Reply> asset_read(const Call& call) {
  TAV_ASSIGN(platform::Path dir, lesson_dir(call.state.data_dir, call.text("lessonId")));
  TAV_ASSIGN(platform::Path path, assets::asset_path(dir, call.text("hash"), call.text("ext")));
  TAV_ASSIGN(std::string bytes, platform::read_file(path));
  return Bytes{std::move(bytes)};
}

Result<Reply> import_picked_asset(const Call& call) {
  TAV_ASSIGN(platform::Path picked, call.state.file_tokens.resolve(call.text("token"), TokenMode::read));
  TAV_ASSIGN(std::string bytes, platform::read_file(picked));
  TAV_ASSIGN(platform::Path dir, lesson_dir(call.state.data_dir, call.text("lessonId")));
  TAV_ASSIGN(assets::AssetRef ref, assets::put_asset(dir, bytes, picked_ext(picked)));
  return ref.to_json<OJson>();
}

Result<Reply> file_read_picked(const Call& call) {
  TAV_ASSIGN(platform::Path picked, call.state.file_tokens.resolve(call.text("token"), TokenMode::read));
  TAV_ASSIGN(auto info, platform::fs().stat(picked));
  if (!info) return fail(AppError::from_errno(ENOENT));
  if (info->size > assets::kMaxAssetBytes)
    return fail(AppError::make(ErrorCode::E_TOO_LARGE, "Tệp vượt 100 MB").with_num("maxMb", 100));
  TAV_ASSIGN(std::string bytes, platform::read_file(picked));
  return Bytes{std::move(bytes)};
}

Result<Reply> file_write_picked(const Call& call) {
  TAV_ASSIGN(std::string token, call.header("x-token"));
  TAV_ASSIGN(platform::Path picked, call.state.file_tokens.resolve(token, TokenMode::write));
  TAV_TRY(platform::write_atomic(picked, call.body));
  return OJson(nullptr);
}

}  // namespace

void register_asset_commands(Registry& registry) {
  registry.add({.name = "asset_put",
                .handler = asset_put,
                .body = Body::binary,
                .json_body_error = kBinaryRequired});
  registry.add({.name = "asset_read",
                .args = {{"lessonId", ArgType::text}, {"hash", ArgType::text}, {"ext", ArgType::text}},
                .handler = asset_read});
  registry.add({.name = "import_picked_asset",
                .args = {{"lessonId", ArgType::text}, {"token", ArgType::text}},
                .handler = import_picked_asset});
  registry.add({.name = "file_read_picked", .args = {{"token", ArgType::text}}, .handler = file_read_picked});
  registry.add({.name = "file_write_picked",
                .handler = file_write_picked,
                .body = Body::binary,
                .json_body_error = kBinaryRequired});
}

}  // namespace tav::commands
