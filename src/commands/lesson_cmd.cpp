// Lesson and library commands.
#include "commands/registry.h"
#include "platform/crypto.h"

namespace tav::commands {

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
}

}  // namespace tav::commands
