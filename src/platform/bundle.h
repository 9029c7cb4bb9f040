// The front-end bundle compiled into the binary: every file of the built
// front end with its MIME type. Nothing is read from disk at run time.
#pragma once

#include <optional>
#include <string_view>

namespace tav::platform {

struct BundleFile {
  std::string_view path;  // "index.html", "assets/index-….js"
  std::string_view mime;
  std::string_view data;
};

// The file at `path` (no leading '/'), if the bundle holds it.
std::optional<BundleFile> bundle_file(std::string_view path);

}  // namespace tav::platform
