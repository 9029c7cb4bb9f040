// Handwriting commands: what the local recogniser can do, and recognition of
// a PNG sent as the raw request body. A recognition waits for its turn on
// the connection's own thread, not on the shared blocking pool, so waiting
// recognitions never hold up other commands.
#include "commands/handwriting_cmd.h"

namespace tav::commands {
namespace {

Result<Reply> hw_recognize(handwriting::Recognizer& recognizer, const Call& call) {
  auto header = call.header("x-formula");
  bool formula = header && *header == "1";
  try {
    TAV_ASSIGN(handwriting::Recognition result, recognizer.recognize(call.body, formula));
    return to_json(result);
  } catch (...) {
    return fail(AppError{ErrorCode::E_IO, "Luồng nhận dạng bị dừng", true, {}});
  }
}

}  // namespace

void register_handwriting_commands(Registry& registry, std::shared_ptr<handwriting::Recognizer> recognizer) {
  registry.add({.name = "hw_capabilities",
                .args = {},
                .handler = [recognizer](const Call&) -> Result<Reply> { return to_json(recognizer->capabilities()); }});
  registry.add({.name = "hw_recognize",
                .handler = [recognizer](const Call& call) { return hw_recognize(*recognizer, call); },
                .body = Body::binary,
                .json_body_error = AppError{ErrorCode::E_INPUT, "Cần ảnh PNG dạng nhị phân", false, {}}});
}

}  // namespace tav::commands
