// The network peers the core talks to and the trust it gives them. The
// product uses these compiled-in values and has no way to change them; only
// the build's test executable points them at local test servers.
#pragma once

#include <string>

#include "platform/http.h"
#include "services/service_config.h"

namespace tav {

struct Peers {
  // Base addresses, without a trailing '/'.
  std::string openai = "https://api.openai.com";
  std::string gemini = "https://generativelanguage.googleapis.com";
  platform::TlsConfig tls;
  // Feedback and update services.
  ServiceConfig services = ServiceConfig::builtin();
};

}  // namespace tav
