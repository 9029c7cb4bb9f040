/*
 * Builds a child environment from this process's variables. It drops each variable whose name
 * matches an override's name, where the name is the text before the first '=', or the whole entry
 * if there is none. It then appends every override in the given order.
 */
#include "support/child_env.h"

#include <string_view>

#include "platform/process.h"

namespace tav::testing {

std::vector<std::string> environment_with(const std::vector<std::string>& overrides) {
  auto name = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (const std::string& entry : platform::current_environment()) {
    bool replaced = false;
    for (const std::string& o : overrides) replaced = replaced || name(o) == name(entry);
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

}  // namespace tav::testing
