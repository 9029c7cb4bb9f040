// Feedback commands: submit, and the queue's list, resend and clear.
#include "commands/registry.h"
#include "services/feedback.h"

namespace tav::commands {
namespace {

constexpr ArgSpec kInput[] = {
    {"category", ArgType::text},      {"message", ArgType::text},
    {"rating", ArgType::any},         {"includeDiagnostics", ArgType::boolean},
    {"screen", ArgType::opt_text},    {"appMode", ArgType::opt_text},
};

AppError bad_rating() {
  return AppError{ErrorCode::E_INPUT, "Đánh giá sao chỉ nhận giá trị từ 1 đến 5", false, {}};
}

Result<feedback::SubmitInput> decode_input(const Call& call) {
  FastValue in = *member(call.args, "input");
  auto text = [&](const char* key) { return std::string(*text_of(member(in, key))); };
  auto opt = [&](const char* key) -> std::optional<std::string> {
    auto t = text_of(member(in, key));
    return t ? std::optional<std::string>(std::string(*t)) : std::nullopt;
  };
  feedback::SubmitInput input{.category = text("category"),
                              .message = text("message"),
                              .include_diagnostics = member(in, "includeDiagnostics")->get_bool().value_unsafe(),
                              .screen = opt("screen"),
                              .app_mode = opt("appMode")};
  if (auto rating = member(in, "rating"); rating && !rating->is_null()) {
    if (rating->is_int64()) input.rating = rating->get_int64().value_unsafe();
    else if (rating->is_uint64()) input.rating = INT64_MAX;
    else return fail(bad_rating());
  }
  return input;
}

Result<feedback::Endpoint> endpoint(AppState& state) {
  const ServiceConfig& config = state.peers.services;
  TAV_ASSIGN(DbGuard db, state.db());
  TAV_ASSIGN(NameMask names, feedback::names_to_mask(*db));
  return feedback::Endpoint{config.feedback_url, config.feedback_hosts, state.peers.tls,
                            std::move(names)};
}

Result<Reply> feedback_submit(const Call& call) {
  std::int64_t now = now_ms();
  TAV_ASSIGN(feedback::SubmitInput input, decode_input(call));
  TAV_ASSIGN(feedback::Endpoint target, endpoint(call.state));
  TAV_ASSIGN(auto result, feedback::submit(call.state.feedback_queue, call.state.data_dir,
                                           call.state.logger.dir(), input, target, now));
  return feedback::to_json(result);
}

Result<Reply> feedback_queue_list(const Call& call) {
  TAV_ASSIGN(auto items, call.state.feedback_queue.list());
  OJson out = OJson::array();
  for (const auto& item : items) out.push_back(feedback::to_json(item));
  return out;
}

Result<Reply> feedback_queue_retry(const Call& call) {
  TAV_ASSIGN(feedback::Endpoint target, endpoint(call.state));
  TAV_ASSIGN(auto result, call.state.feedback_queue.retry(call.state.logger.dir(), target));
  return feedback::to_json(result);
}

Result<Reply> feedback_queue_clear(const Call& call) {
  TAV_TRY(call.state.feedback_queue.clear());
  return OJson();
}

}  // namespace

void register_feedback_commands(Registry& registry) {
  registry.add({.name = "feedback_submit",
                .args = {{"input", ArgType::object, kInput}},
                .handler = feedback_submit,
                .pool = Pool::blocking,
                .interrupted_error =
                    AppError{ErrorCode::E_BUSY, "Tác vụ gửi phản hồi bị gián đoạn", true, {}}});
  registry.add({.name = "feedback_queue_list", .args = {}, .handler = feedback_queue_list});
  registry.add({.name = "feedback_queue_retry",
                .args = {},
                .handler = feedback_queue_retry,
                .pool = Pool::blocking,
                .interrupted_error =
                    AppError{ErrorCode::E_BUSY, "Tác vụ gửi lại phản hồi bị gián đoạn", true, {}}});
  registry.add({.name = "feedback_queue_clear", .args = {}, .handler = feedback_queue_clear});
}

}  // namespace tav::commands
