// AI commands: questions and their cancellation, the command-line tools'
// state, provider keys, consent and the usage allowance.
#include "commands/registry.h"
#include "services/ai_keys.h"
#include "services/ai_proxy.h"

namespace tav::commands {
namespace {

// The members of `req`, checked by the dispatcher like arguments.
constexpr ArgSpec kAiRequest[] = {
    {"requestId", ArgType::text}, {"provider", ArgType::text},
    {"model", ArgType::text},     {"actionKind", ArgType::text},
    {"prompt", ArgType::text},    {"imagePngBase64", ArgType::opt_text},
};

ai::AiRequest decode_request(const Call& call) {
  FastValue req = *member(call.args, "req");
  auto text = [&](const char* key) { return std::string(*text_of(member(req, key))); };
  auto image = text_of(member(req, "imagePngBase64"));
  std::string prompt = text("prompt");
  std::optional<std::string> image_copy;
  if (image) image_copy = ai::image_with_room(*image, prompt.size());
  return ai::AiRequest{.request_id = text("requestId"),
                       .provider = text("provider"),
                       .model = text("model"),
                       .action_kind = text("actionKind"),
                       .prompt = std::move(prompt),
                       .image_png_base64 = std::move(image_copy)};
}

Result<Reply> ai_ask(const Call& call) {
  ai::AiRequest req = decode_request(call);
  call.drop_arguments();
  TAV_ASSIGN(ai::AiAnswer answer, ai::ask(call.state, std::move(req)));
  return ai::to_json(answer);
}

Result<Reply> ai_cancel(const Call& call) {
  return OJson(call.state.cancels.cancel(call.text("requestId")));
}

Result<Reply> ai_cli_status(const Call& call) {
  OJson out = OJson::array();
  for (const auto& status : call.state.cli_tools->status_all()) out.push_back(ai_cli::to_json(status));
  return out;
}

Result<Reply> ai_consent_get(const Call& call) {
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_ASSIGN(bool granted, ai_keys::consent_granted(*db));
  return OJson(granted);
}

Result<Reply> ai_consent_set(const Call& call) {
  bool granted = call.boolean("granted");
  std::int64_t now = now_ms();
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_TRY(ai_keys::set_consent(*db, granted, now));
  return OJson(granted);
}

Result<Reply> ai_key_status(const Call& call) {
  TAV_ASSIGN(auto status, ai_keys::key_status(*call.state.secrets, call.text("provider")));
  return ai_keys::to_json(status);
}

Result<Reply> ai_key_set(const Call& call) {
  TAV_ASSIGN(auto status,
             ai_keys::set_key(*call.state.secrets, call.text("provider"), call.text("key")));
  return ai_keys::to_json(status);
}

Result<Reply> ai_key_delete(const Call& call) {
  TAV_TRY(ai_keys::delete_key(*call.state.secrets, call.text("provider")));
  return OJson();
}

Result<Reply> ai_quota_status(const Call& call) {
  std::int64_t now = now_ms();
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_ASSIGN(AiQuotaStatus status, call.state.ai_limiter.status(*db, now));
  return to_json(status);
}

}  // namespace

void register_ai_commands(Registry& registry) {
  const ArgSpec provider{"provider", ArgType::text};
  // The waiting side of a question stays on the server's worker; the
  // question itself runs on a thread of its own.
  registry.add({.name = "ai_ask", .args = {{"req", ArgType::object, kAiRequest}}, .handler = ai_ask});
  registry.add({.name = "ai_cancel", .args = {{"requestId", ArgType::text}}, .handler = ai_cancel});
  registry.add({.name = "ai_cli_status",
                .args = {},
                .handler = ai_cli_status,
                .pool = Pool::blocking,
                .interrupted_error =
                    AppError{ErrorCode::E_IO, "Luồng kiểm gói đăng ký bị dừng", true, {}}});
  registry.add({.name = "ai_consent_get", .args = {}, .handler = ai_consent_get});
  registry.add(
      {.name = "ai_consent_set", .args = {{"granted", ArgType::boolean}}, .handler = ai_consent_set});
  registry.add({.name = "ai_key_status", .args = {provider}, .handler = ai_key_status});
  registry.add({.name = "ai_key_set",
                .args = {provider, {"key", ArgType::text}},
                .handler = ai_key_set});
  registry.add({.name = "ai_key_delete", .args = {provider}, .handler = ai_key_delete});
  registry.add({.name = "ai_quota_status", .args = {}, .handler = ai_quota_status});
}

}  // namespace tav::commands
