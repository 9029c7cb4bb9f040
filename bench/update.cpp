// Installing an update: a 250 MiB installer from a local HTTPS release
// server (another process, trusted through a test CA) downloaded, hashed,
// verified and written by the updater, against `curl -o` plus `sha256sum` of
// the same file in the same run; and the updater's resident memory growth.
// Usage: bench_update
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "measure.h"
#include "platform/fs.h"
#include "services/updater.h"
#include "support/https_server.h"
#include "support/update_signer.h"

using namespace tav;
using bench::Clock;
using bench::median;
using bench::ms_since;

namespace {

constexpr std::size_t kInstallerBytes = 250u << 20;
constexpr int kRuns = 5;


}  // namespace

int main() {
  platform::Path dir = std::filesystem::temp_directory_path() / ("tavella-bench-update-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  tav::testing::TestCa ca;
  tav::testing::UpdateSigner signer;
  ca.write_cert(dir / "ca.pem");
  platform::Path installer_file = dir / "served.deb";
  nlohmann::json artifact;
  {
    std::string installer(kInstallerBytes, '\0');
    for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream(installer_file, std::ios::binary) << installer;
    artifact = tav::testing::artifact("https://127.0.0.1:0/dl/Tavella.deb", installer);
  }
  malloc_trim(0);

  // The release server runs in a child process, so that its buffers are not counted as the updater's.
  int ready[2];
  if (pipe(ready) != 0) return 1;
  pid_t server_pid = fork();
  if (server_pid == 0) {
    tav::testing::HttpsServer server(ca.issue("127.0.0.1"));
    std::string feed;
    server.routes().Get("/releases/latest.json", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(feed, "application/json");
    });
    server.routes().Get("/dl/Tavella.deb", [&](const httplib::Request&, httplib::Response& res) {
      auto file = std::make_shared<std::ifstream>(installer_file, std::ios::binary);
      res.set_content_provider(kInstallerBytes, "application/vnd.debian.binary-package",
                               [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 std::vector<char> chunk(std::min<std::size_t>(length, 1 << 20));
                                 file->seekg(static_cast<std::streamoff>(offset));
                                 file->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                                 return sink.write(chunk.data(), static_cast<std::size_t>(file->gcount()));
                               });
    });
    server.start();
    artifact["url"] = server.origin() + "/dl/Tavella.deb";
    feed = signer.signed_manifest({{"version", "2.1.0"}, {"platforms", {{"linux-x86_64", artifact}}}}).dump();
    std::string origin = server.origin();
    if (write(ready[1], origin.data(), origin.size()) < 0) _exit(1);
    close(ready[1]);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char buffer[128] = {};
  if (read(ready[0], buffer, sizeof buffer - 1) <= 0) return 1;
  std::string origin = buffer;

  update::Context ctx;
  ctx.config = ServiceConfig{.update_origins = {origin + "/"},
                             .feed_url = origin + "/releases/latest.json",
                             .release_page = origin + "/releases/",
                             .update_public_key = signer.key_hex(),
                             .opener = "/bin/true"};
  ctx.tls.extra_ca_file = dir / "ca.pem";
  ctx.current_version = "2.0.0";
  ctx.platform_key = "linux-x86_64";

  auto install = [&] {
    std::filesystem::remove_all(dir / "data");
    auto installed = update::install_update(dir / "data", ctx);
    if (!installed || !installed->launched) {
      std::fprintf(stderr, "install failed: %s\n", installed ? "not launched" : installed.error().text().c_str());
      std::exit(1);
    }
  };
  std::string floor_command = "curl -s --cacert '" + (dir / "ca.pem").string() + "' -o '" +
                              (dir / "floor.deb").string() + "' " + origin +
                              "/dl/Tavella.deb && sha256sum '" + (dir / "floor.deb").string() + "' >/dev/null";
  auto floor = [&] {
    if (std::system(floor_command.c_str()) != 0) {
      std::fprintf(stderr, "curl or sha256sum failed\n");
      std::exit(1);
    }
  };

  install();  // warm-up: the connection code and the page cache of the served file
  floor();
  double rss_before = bench::status_mib("self", "VmRSS:");
  bench::reset_peak("self");
  std::vector<double> product, baseline;
  for (int i = 0; i < kRuns; ++i) {
    auto t = Clock::now();
    install();
    product.push_back(ms_since(t));
    t = Clock::now();
    floor();
    baseline.push_back(ms_since(t));
  }
  double growth = bench::status_mib("self", "VmHWM:") - rss_before;
  kill(server_pid, SIGTERM);
  waitpid(server_pid, nullptr, 0);
  std::filesystem::remove_all(dir);

  std::printf("update install of a 250 MiB installer over HTTPS: median %.0f ms; curl -o + sha256sum %.0f ms;"
              " ratio %.2f (target <= 1.3)\n",
              median(product), median(baseline), median(product) / median(baseline));
  std::printf("resident memory growth during the installs: %.1f MiB (target <= 32)\n", growth);
}
