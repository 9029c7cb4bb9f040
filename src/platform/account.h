// The account the process runs as.
#pragma once

#include <optional>
#include <string>

namespace tav::platform {

// The real name of the account's password entry (the first comma-separated
// field of its comment), trimmed; none when it is unset or unreadable.
std::optional<std::string> account_real_name();

}  // namespace tav::platform
