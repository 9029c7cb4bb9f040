// The build's test executable: serves the same core and front end as
// `tavella --serve`, with the network peers pointed at local test servers
// and one extra CA certificate trusted. Never installed.
//
// Usage: tavella-test-server [--port N] [--openai-base URL] [--gemini-base URL]
//                            [--extra-ca FILE] [--feedback-url URL]
//                            [--feedback-hosts HOST,HOST] [--update-origins URL,URL,URL]
//                            [--feed-url URL] [--release-page URL] [--update-key HEX]
//                            [--opener PATH]
// The service options replace the build's feedback and update configuration.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime.h"

namespace {

// One option taking one value; `set` answers false for a bad value.
struct Option {
  std::string_view name;
  std::string_view value_name;
  bool (*set)(tav::RuntimeOptions& options, const char* value);
};

bool set_port(tav::RuntimeOptions& o, const char* value) {
  char* end = nullptr;
  long port = std::strtol(value, &end, 10);
  o.port = static_cast<int>(port);
  return *end == '\0' && port >= 1 && port <= 65535;
}

// "a,b,c" → {"a", "b", "c"}; false when a part is empty.
bool split_list(const char* value, std::vector<std::string>& out) {
  out.clear();
  std::string_view rest = value;
  for (;;) {
    auto comma = rest.find(',');
    out.emplace_back(rest.substr(0, comma));
    if (out.back().empty()) return false;
    if (comma == std::string_view::npos) return true;
    rest.remove_prefix(comma + 1);
  }
}

bool https_url(const char* value) { return std::string_view(value).starts_with("https://"); }

bool https_base(const char* value) {
  std::string_view v = value;
  return v.starts_with("https://") && !v.ends_with("/");
}

const Option kOptions[] = {
    {"--port", "N", set_port},
    {"--openai-base", "URL",
     [](tav::RuntimeOptions& o, const char* v) { return https_base(v) && (o.peers.openai = v, true); }},
    {"--gemini-base", "URL",
     [](tav::RuntimeOptions& o, const char* v) { return https_base(v) && (o.peers.gemini = v, true); }},
    {"--extra-ca", "FILE",
     [](tav::RuntimeOptions& o, const char* v) {
       o.peers.tls.extra_ca_file = v;
       return *v != '\0';
     }},
    {"--feedback-url", "URL",
     [](tav::RuntimeOptions& o, const char* v) { return https_url(v) && (o.peers.services.feedback_url = v, true); }},
    {"--feedback-hosts", "HOST,HOST",
     [](tav::RuntimeOptions& o, const char* v) { return split_list(v, o.peers.services.feedback_hosts); }},
    {"--update-origins", "URL,URL,URL",
     [](tav::RuntimeOptions& o, const char* v) { return split_list(v, o.peers.services.update_origins); }},
    {"--feed-url", "URL",
     [](tav::RuntimeOptions& o, const char* v) { return https_url(v) && (o.peers.services.feed_url = v, true); }},
    {"--release-page", "URL",
     [](tav::RuntimeOptions& o, const char* v) { return https_url(v) && (o.peers.services.release_page = v, true); }},
    {"--update-key", "HEX",
     [](tav::RuntimeOptions& o, const char* v) { return (o.peers.services.update_public_key = v, true); }},
    {"--opener", "PATH",
     [](tav::RuntimeOptions& o, const char* v) { return *v == '/' && (o.peers.services.opener = v, true); }},
};

[[noreturn]] void usage(const std::string& problem) {
  std::fprintf(stderr, "tavella-test-server: %s\nUsage: tavella-test-server", problem.c_str());
  for (const Option& o : kOptions)
    std::fprintf(stderr, " [%s %s]", o.name.data(), o.value_name.data());
  std::fprintf(stderr, "\n");
  std::exit(2);
}

tav::RuntimeOptions parse(int argc, char** argv) {
  tav::RuntimeOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    const Option* found = nullptr;
    for (const Option& o : kOptions)
      if (o.name == arg) found = &o;
    if (!found) usage("unknown option " + std::string(arg));
    if (i + 1 >= argc || !found->set(options, argv[++i]))
      usage(std::string(arg) + " needs a valid " + std::string(found->value_name));
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  tav::RuntimeOptions options = parse(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  auto runtime = tav::Runtime::start(std::move(options));
  if (!runtime) {
    std::fprintf(stderr, "tavella-test-server: %s\n", runtime.error().text().c_str());
    return 1;
  }
  if (auto served = tav::serve_until_signal(**runtime); !served) {
    std::fprintf(stderr, "tavella-test-server: %s\n", served.error().text().c_str());
    return 1;
  }
  return 0;
}
