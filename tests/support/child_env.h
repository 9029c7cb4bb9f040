// Environments for child processes started by tests.
#pragma once

#include <string>
#include <vector>

namespace tav::testing {

// This process's environment with each "NAME=value" of `overrides` put in
// place of any variable of that name.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides);

}  // namespace tav::testing
