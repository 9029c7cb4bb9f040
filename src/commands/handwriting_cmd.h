// Handwriting commands. The recogniser belongs to the command family: the
// table of this build holds one over the local Tesseract data; a test puts
// its own in by registering the family again over a stand-in engine.
#pragma once

#include <memory>

#include "commands/registry.h"
#include "services/handwriting.h"

namespace tav::commands {

void register_handwriting_commands(Registry& registry, std::shared_ptr<handwriting::Recognizer> recognizer);

}  // namespace tav::commands
