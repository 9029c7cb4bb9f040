/*
 * Builds the service configuration from macros the build defines, and the build target from the
 * architecture macro; compilation stops when the feedback host is undefined.
 */
#include "services/service_config.h"

// Set by the build from its cache variables (CMakeLists.txt).
#ifndef TAVELLA_FEEDBACK_HOST
#error "the build defines the service configuration"
#endif

namespace tav {

ServiceConfig ServiceConfig::builtin() {
  // The release host feeds the first update origin, the feed URL and the release page.
  std::string release = TAVELLA_RELEASE_HOST;
  return ServiceConfig{
      .feedback_url = std::string("https://") + TAVELLA_FEEDBACK_HOST + "/v1/feedback",
      .feedback_hosts = {TAVELLA_FEEDBACK_HOST, TAVELLA_FEEDBACK_TEST_HOST},
      .update_origins = {"https://" + release + "/",
                         std::string("https://") + TAVELLA_STAGING_HOST + "/",
                         std::string("https://") + TAVELLA_DOWNLOAD_HOST + "/"},
      .feed_url = "https://" + release + "/releases/latest.json",
      .release_page = "https://" + release + "/releases/",
      .update_public_key = TAVELLA_UPDATE_PUBLIC_KEY,
      .opener = "/usr/bin/xdg-open",
  };
}

const BuildTarget& build_target() {
  // Built once on first call; "linux-" TAVELLA_ARCH joins adjacent string literals, so
  // TAVELLA_ARCH must be one.
  static const BuildTarget target{"linux", TAVELLA_ARCH, "linux-" TAVELLA_ARCH};
  return target;
}

}  // namespace tav
