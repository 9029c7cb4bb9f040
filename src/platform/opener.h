// Hands one file or URL to the desktop's opener program (xdg-open), started
// without a shell in a session of its own. The opener is watched for a short
// while: an early failing exit is reported, a longer run is left to finish on
// its own (a software installer may stay open for minutes).
#pragma once

#include <chrono>
#include <string>

#include "platform/fs.h"

namespace tav::platform {

enum class OpenOutcome {
  started,     // running after the watch, or exited with status 0
  not_started, // the program could not be started
  failed,      // exited with a non-zero status (or died) during the watch
};

OpenOutcome open_with(const Path& opener, const std::string& target,
                      std::chrono::milliseconds watch);

}  // namespace tav::platform
