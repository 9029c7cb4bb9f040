// AI questions against a fake provider over HTTPS on loopback, with
// baselines measured in the same run:
//   (a) a direct libcurl POST of the same body on a fresh handle (a new TLS
//       connection, as the proxy makes) trusting only the test CA, 200 times; against it the worker's
//       `ask_blocking` with the production client (median ratio <= 1.05),
//       and `ai_ask` over /ipc with the real keyring, 12 questions (a
//       minute's allowance; ratio <= 1.5 and <= 3 ms added);
//   (b) on a fresh core, 12 questions at once to a provider answering after
//       500 ms: the wall time against one question (<= 1.2x), and
//       `library_list` meanwhile against idle (<= 2x);
//   (c) on a fresh core, 12 questions at once with 8 MiB images: the
//       server's peak resident growth against the images in flight (<= 3x);
//   (d) `ai_cancel` of a waiting question: until the question ends
//       (<= 100 ms) and until the provider sees its connection close.
// Usage: bench_ai <scratch-dir>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "services/ai_proxy.h"
#include "support/fake_provider.h"
#include "support/keyring_session.h"
#include "support/test_ca.h"
#include "support/test_server.h"
#include "measure.h"

namespace {

using namespace std::chrono_literals;
using bench::Clock;
using bench::median;
using bench::ms_since;
using nlohmann::json;
using tav::testing::FakeProvider;
using tav::testing::TestServer;
namespace fs = std::filesystem;

constexpr const char* kKey = "sk-bench-key-0123456789";
constexpr int kBaselineRuns = 200;

tav::ai::AiRequest question(const std::string& id, std::optional<std::string> image = {}) {
  return {.request_id = id,
          .provider = "openai",
          .model = "gpt-4o-mini",
          .action_kind = "explain",
          .prompt = "Giải phương trình x² - 5x + 6 = 0 và giải thích từng bước.",
          .image_png_base64 = std::move(image)};
}

std::string ask_args(const tav::ai::AiRequest& r) {
  json req = {{"requestId", r.request_id}, {"provider", r.provider}, {"model", r.model},
              {"actionKind", r.action_kind}, {"prompt", r.prompt}};
  req["imagePngBase64"] = r.image_png_base64 ? json(*r.image_png_base64) : json();
  return json{{"req", req}}.dump();
}

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// The floor: one POST on a fresh easy handle trusting only `ca` (the test CA):
// the least trust work that reaches the provider. The product also accepts the
// system store, which it loads once and shares; a floor that parsed the whole
// system bundle on every handle would hide what the command adds.
double direct_post(const std::string& url, const std::string& body, const fs::path& ca) {
  auto start = Clock::now();
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, (std::string("Authorization: Bearer ") + kKey).c_str());
  headers = curl_slist_append(headers, "Content-Type: application/json");
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  if (rc != CURLE_OK || status != 200) std::fprintf(stderr, "baseline POST failed\n");
  return ms_since(start);
}

// A fresh core over its own data folder.
struct Core {
  Core(const fs::path& dir, const FakeProvider& provider, const fs::path& ca)
      : server({"--openai-base", provider.base_url(), "--extra-ca", ca.string()}, dir) {
    server.call("ai_consent_set", R"({"granted":true})");
    server.call("ai_key_set", json{{"provider", "openai"}, {"key", kKey}}.dump());
  }
  double timed(const std::string& command, const std::string& args) {
    auto start = Clock::now();
    auto reply = server.call(command, args);
    if (reply.status != 200) std::fprintf(stderr, "%s: %d %s\n", command.c_str(), reply.status,
                                          reply.body.substr(0, 200).c_str());
    return ms_since(start);
  }
  TestServer server;
};

void report(const char* what, double value, const char* unit, const char* target) {
  std::printf("%-58s %8.2f%s  (target %s)\n", what, value, unit, target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_ai <scratch-dir>\n");
    return 2;
  }
  fs::path dir = argv[1];
  tav::testing::TestCa ca;
  ca.write_cert(dir / "ca.pem");
  FakeProvider provider(ca.issue("127.0.0.1"), kKey);
  tav::testing::KeyringSession keyring(dir / "keyring");
  curl_global_init(CURL_GLOBAL_DEFAULT);

  // (a) The floor, the worker, the whole command.
  tav::Peers peers{.openai = provider.base_url(), .tls = {dir / "ca.pem"}};
  auto call = tav::ai::build_call(question("a"), kKey, peers);
  std::vector<double> floor, worker, ipc;
  for (int i = 0; i < kBaselineRuns; ++i) floor.push_back(direct_post(call->url, call->body, dir / "ca.pem"));
  auto secrets = std::make_shared<tav::platform::MemorySecretStore>();
  (void)secrets->set("byok:openai", kKey);
  tav::ai::AiContext ctx{secrets, std::make_shared<tav::ai::CurlHttpClient>(peers.tls), nullptr, peers};
  std::atomic<bool> cancel{false};
  for (int i = 0; i < kBaselineRuns; ++i) {
    auto start = Clock::now();
    auto answer = tav::ai::ask_blocking(true, ctx, question("a"), cancel);
    worker.push_back(ms_since(start));
    if (!answer) std::fprintf(stderr, "ask_blocking: %s\n", answer.error().text().c_str());
  }
  {
    Core core(dir / "core-a", provider, dir / "ca.pem");
    for (int i = 0; i < 12; ++i) ipc.push_back(core.timed("ai_ask", ask_args(question("q" + std::to_string(i)))));
  }
  double f = median(floor), w = median(worker), q = median(ipc);
  std::printf("(a) direct libcurl POST, fresh handle: median %.2f ms over %d\n", f, kBaselineRuns);
  report("(a) ask_blocking / direct POST (median)", w / f, "x", "<= 1.05");
  report("(a) ai_ask over /ipc, real keyring / direct POST (median)", q / f, "x", "<= 1.5");
  report("(a) ai_ask over /ipc, added", q - f, " ms", "<= 3 ms");

  // (b) Twelve at once against a provider that answers after 500 ms.
  provider.play(FakeProvider::Play::slow, 500ms);
  double one;
  {
    Core single(dir / "core-b1", provider, dir / "ca.pem");
    one = single.timed("ai_ask", ask_args(question("one")));
  }
  {
    Core core(dir / "core-b", provider, dir / "ca.pem");
    std::string list = R"({"folderId":null,"all":true})";
    std::vector<double> idle, busy;
    for (int i = 0; i < 20; ++i) idle.push_back(core.timed("library_list", list));
    auto start = Clock::now();
    std::vector<std::future<double>> asks;
    for (int i = 0; i < 12; ++i)
      asks.push_back(std::async(std::launch::async, [&, i] {
        return core.timed("ai_ask", ask_args(question("b" + std::to_string(i))));
      }));
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < 20; ++i) busy.push_back(core.timed("library_list", list));
    for (auto& a : asks) a.get();
    double wall = ms_since(start);
    std::printf("(b) one question: %.1f ms; twelve at once: %.1f ms\n", one, wall);
    report("(b) twelve at once / one", wall / one, "x", "<= 1.2");
    report("(b) library_list meanwhile / idle (median)", median(busy) / median(idle), "x", "<= 2");
  }

  // (c) Twelve at once with 8 MiB images.
  provider.play(FakeProvider::Play::slow, 2000ms);
  {
    Core core(dir / "core-c", provider, dir / "ca.pem");
    int pid = core.server.pid();
    double before = bench::status_mib(std::to_string(pid), "VmRSS:");
    std::string image(8'388'608, 'A');
    std::vector<std::future<double>> asks;
    for (int i = 0; i < 12; ++i)
      asks.push_back(std::async(std::launch::async, [&, i] {
        return core.timed("ai_ask", ask_args(question("c" + std::to_string(i), image)));
      }));
    for (auto& a : asks) a.get();
    double peak = bench::status_mib(std::to_string(pid), "VmHWM:");
    double growth_mib = peak - before;
    std::printf("(c) resident before: %.1f MiB, peak: %.1f MiB\n", before, peak);
    report("(c) peak growth / images in flight (12 x 8 MiB)", growth_mib / 96.0, "x", "<= 3");
  }

  // (d) Cancel of a waiting question.
  provider.play(FakeProvider::Play::stall);
  {
    Core core(dir / "core-d", provider, dir / "ca.pem");
    std::vector<double> ended, closed;
    for (int i = 0; i < 5; ++i) {
      std::string id = "d" + std::to_string(i);
      auto asking = std::async(std::launch::async, [&] { return core.server.call("ai_ask", ask_args(question(id))); });
      provider.wait_stalling(i + 1, 10s);
      auto start = Clock::now();
      core.server.call("ai_cancel", json{{"requestId", id}}.dump());
      asking.get();
      ended.push_back(ms_since(start));
      provider.wait_closed(i + 1, 10s);
      closed.push_back(ms_since(start));
    }
    report("(d) ai_cancel until the question ends (median of 5)", median(ended), " ms", "<= 100 ms");
    report("(d) ai_cancel until the provider sees the close (median)", median(closed), " ms", "<= 100 ms");
  }
  return 0;
}
