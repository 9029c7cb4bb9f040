// The network side of the browser walks on feedback, updates and the library's data: the maker's
// feedback service and release server over real HTTPS with a test CA, manifests signed with the
// fixed-seed update key, an opener that records what it is handed, and a private keyring session.
// Prints one JSON line with the test executable's arguments and the keyring's bus, then takes one
// command per line on stdin:
//   feedback up|down            the feedback service accepts connections, or refuses them
//   publish <version> [minimum] the feed offers <version> with a signed installer (and a minimum
//                               supported version)
//   tamper                      the installer served no longer matches its signed hash
//   opened                      prints the paths the opener was handed, as a JSON array
//   received                    prints the feedback bodies received so far, as a JSON array
// It starts with the feedback service down and an empty feed; it ends when stdin closes.
//
// Usage: tavella-service-peer <scratch-dir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/crypto.h"
#include "services/service_config.h"
#include "support/https_server.h"
#include "support/keyring_session.h"
#include "support/test_ca.h"
#include "support/update_signer.h"

namespace {

using nlohmann::json;

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: tavella-service-peer <scratch-dir>\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  tav::testing::TestCa ca;
  ca.write_cert(dir / "ca.pem");
  tav::testing::UpdateSigner signer;
  tav::testing::KeyringSession keyring(dir / "keyring");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string platform{tav::build_target().platform_key};

  // The feedback service: every POST is accepted with a receipt id.
  tav::testing::HttpsServer feedback(ca.issue("127.0.0.1"));
  int receipts = 0;
  feedback.routes().Post("/v1/feedback", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(json{{"id", "fb_" + std::to_string(++receipts)}, {"idempotent", false}}.dump(), "application/json");
  });
  feedback.start();
  feedback.stop();

  // The release server: the feed and one installer.
  tav::testing::HttpsServer release(ca.issue("127.0.0.1"));
  std::mutex mutex;
  std::string feed = "{}", installer = "!<arch>\ndebian-binary   Tavella bản cập nhật\n", served = installer;
  release.routes().Get("/releases/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> l(mutex);
    res.set_content(feed, "application/json");
  });
  release.routes().Get("/dl/Tavella.deb", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> l(mutex);
    res.set_content(served, "application/vnd.debian.binary-package");
  });
  release.start();

  std::filesystem::path opener = dir / "opener", opened = dir / "opened.log";
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  }
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);

  const std::string origin = release.origin() + "/";
  json ready{{"ca", (dir / "ca.pem").string()},
             {"dbus", bus ? bus : ""},
             {"installerSha256", tav::platform::sha256_hex(installer)},
             {"args",
              {"--extra-ca", (dir / "ca.pem").string(), "--feedback-url", feedback.origin() + "/v1/feedback",
               "--feedback-hosts", feedback.host() + "," + feedback.host(), "--update-origins",
               origin + "," + origin + "," + origin, "--feed-url", release.origin() + "/releases/latest.json",
               "--release-page", release.origin() + "/releases/", "--update-key", signer.key_hex(), "--opener",
               opener.string()}}};
  std::cout << ready.dump() << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string command, first, second;
    words >> command >> first >> second;
    if (command == "feedback" && (first == "up" || first == "down")) {
      if (first == "up") feedback.start();
      else feedback.stop();
    } else if (command == "publish" && !first.empty()) {
      json manifest{{"version", first},
                    {"title", "Tavella " + first},
                    {"notes", {"Sửa lỗi lưu sổ khi mất điện.", "Nhanh hơn khi mở sổ lớn."}},
                    {"platforms", {{platform, tav::testing::artifact(release.origin() + "/dl/Tavella.deb", installer)}}}};
      if (!second.empty()) manifest["minSupportedVersion"] = second;
      std::lock_guard<std::mutex> l(mutex);
      feed = signer.signed_manifest(manifest).dump();
      served = installer;
    } else if (command == "tamper") {
      std::lock_guard<std::mutex> l(mutex);
      served = installer + "x";
    } else if (command == "opened") {
      json paths = json::array();
      std::istringstream log(read_all(opened));
      for (std::string path; std::getline(log, path);) paths.push_back(path);
      std::cout << paths.dump() << std::endl;
      continue;
    } else if (command == "received") {
      json bodies = json::array();
      for (const auto& seen : feedback.seen()) bodies.push_back(seen.body);
      std::cout << bodies.dump() << std::endl;
      continue;
    } else {
      std::cerr << "tavella-service-peer: unknown command " << line << "\n";
      return 2;
    }
    std::cout << "ok" << std::endl;
  }
  return 0;
}
