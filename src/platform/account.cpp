/*
 * Reads the calling user's password entry with the reentrant getpwuid_r, into a buffer sized by
 * the system's hint or 16384 bytes when there is none, then keeps the comment text before its
 * first comma, trimmed of spaces and tabs; an all-blank name gives none.
 */
#include "platform/account.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tav::platform {

std::optional<std::string> account_real_name() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_gecos)
    return std::nullopt;
  std::string name(found->pw_gecos);
  name = name.substr(0, name.find(','));
  auto begin = name.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::nullopt;
  return name.substr(begin, name.find_last_not_of(" \t") - begin + 1);
}

}  // namespace tav::platform
