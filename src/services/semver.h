// Semantic versions: parsing (a leading "v" and build metadata tolerated),
// Semantic Versioning 2.0.0 precedence, and the cleaned display form.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace tav::semver {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::optional<std::string> pre;  // pre-release identifiers, "." separated
};

Result<Version> parse(std::string_view text);
std::strong_ordering compare(const Version& a, const Version& b);
Result<std::strong_ordering> compare(std::string_view a, std::string_view b);
// Trimmed, every leading "v"/"V" removed.
std::string clean(std::string_view text);

}  // namespace tav::semver
