// Where the connected services live and what they trust: the feedback
// endpoint with its two trusted hosts, the three update origins, the update
// feed, the default release page, the update public key and the program that
// opens files and pages. The product's values are compiled in from the
// build's cache variables; nothing read from the user's data or config
// directories can change them (a user-writable trust root would let any
// program running as the teacher have its own "update" installed). Only the
// build's test executable passes other values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tav {

struct ServiceConfig {
  std::string feedback_url;                 // https://<host>/v1/feedback
  std::vector<std::string> feedback_hosts;  // the production host and its test twin
  // "https://<host>/" each: the release host, its staging twin, the download host.
  std::vector<std::string> update_origins;
  std::string feed_url;          // the release host's /releases/latest.json
  std::string release_page;      // the release host's /releases/
  std::string update_public_key; // 64 hex digits, an Ed25519 public key
  std::string opener;            // absolute path; opens one file or URL

  // The compiled-in values of this build.
  static ServiceConfig builtin();
};

// Facts of the build target, for payloads and update artifacts.
struct BuildTarget {
  std::string_view os;            // "linux"
  std::string_view arch;          // "x86_64", "aarch64", …
  std::string_view platform_key;  // "linux-x86_64"
};
const BuildTarget& build_target();

}  // namespace tav
