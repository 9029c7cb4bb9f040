// Signed updates: versions, manifests signed with a key pair from a fixed
// seed, and the check and install against a local release server with a
// recording opener.
#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "platform/crypto.h"
#include "platform/fs.h"
#include "services/ai_quota.h"
#include "services/semver.h"
#include "services/updater.h"
#include "support.h"
#include "support/https_server.h"
#include "support/update_signer.h"

namespace tav {
namespace {

using nlohmann::json;
constexpr const char* kCurrent = "2.0.0-beta.2";
constexpr const char* kPlatform = "linux-x86_64";

// The makers' key pair, here made from a fixed seed.
using Signer = testing::UpdateSigner;
using testing::artifact;

const update::Trust kTrust{{"https://releases.test/", "https://staging.releases.test/",
                            "https://dl.test/"},
                           "https://releases.test/releases/"};

TEST(Semver, PrecedenceAndErrors) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"v2.0.0", kCurrent, 1},          {"2.0.0-beta.10", kCurrent, 1},
      {"2.0.0-beta.2+build7", kCurrent, 0}, {"2", "2.0.0", 0},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1}, {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},  {"1.0.0-rc.1", "1.0.0", -1},
      {"VV1.10.0", "1.9.9", 1},             {"1.0.0-", "1.0.0", 0},
  };
  for (const Case& c : cases) {
    auto order = semver::compare(c.a, c.b);
    ASSERT_TRUE(order) << c.a;
    EXPECT_EQ(*order < 0 ? -1 : *order > 0 ? 1 : 0, c.order) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(semver::parse("1.2.3.4").error().message, "Phiên bản chỉ gồm tối đa 3 phần số");
  EXPECT_EQ(semver::parse("1.x").error().message, "Phiên bản không hợp lệ");
  EXPECT_EQ(semver::parse("99999999999999999999").error().message, "Phiên bản không hợp lệ");
}

TEST(UpdateManifest, SignedMembersCountOnlyWhenTheirSignatureHolds) {
  Signer signer;
  std::string key = signer.key();
  std::string installer = "gói cài đặt";
  json base{{"version", "2.1.0"},
            {"minSupportedVersion", "v2.0.0"},
            {"maintenanceBanner", "Bảo trì lúc 22 giờ"},
            {"featureFlags", {{"ai_enabled", false}}},
            {"platforms", {{kPlatform, artifact("https://dl.test/t.deb", installer)}}}};
  auto edited = [&](json m, auto change) {
    change(m);
    return m;
  };
  struct Case {
    const char* name;
    json manifest;
    bool verified;
    bool force;
    std::optional<std::string> error;
  } cases[] = {
      {"signed", signer.signed_manifest(base), true, true, {}},
      {"unsigned", edited(signer.signed_manifest(base), [](json& m) { m.erase("controlSignature"); }),
       false, false, {}},
      {"older than the minimum it names",
       signer.signed_manifest(edited(base, [](json& m) {
         m["version"] = "1.9.0";
         m.erase("platforms");
       })),
       true, false, {}},
      {"banner changed after signing",
       edited(signer.signed_manifest(base), [](json& m) { m["maintenanceBanner"] = "Bảo trì lúc 23 giờ"; }),
       false, false, {}},
      {"blank in a flag key",
       signer.signed_manifest(edited(base, [](json& m) { m["featureFlags"] = {{"ai enabled", true}}; })),
       false, false, {}},
      {"padded signature",
       edited(signer.signed_manifest(base), [](json& m) { m["controlSignature"] = m["controlSignature"].get<std::string>() + "=="; }),
       false, false, {}},
      {"installer on an untrusted host",
       signer.signed_manifest(edited(base, [&](json& m) {
         m["platforms"][kPlatform]["url"] = "https://dl.test.evil/t.deb";
       })),
       true, true, "Chỉ cho phép tải gói cập nhật từ máy chủ phát hành chính thức của Tavella"},
      {"tampered installer digest",
       edited(signer.signed_manifest(base), [&](json& m) {
         m["platforms"][kPlatform]["sha256"] = platform::sha256_hex("khác");
       }),
       true, true, "Chữ ký số Ed25519 của bản cập nhật không khớp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = update::parse_manifest(c.manifest.dump());
    ASSERT_TRUE(m);
    auto r = update::evaluate_manifest(*m, kCurrent, kPlatform, key, kTrust, 42);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, *c.error);
      continue;
    }
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->verified, c.verified);
    EXPECT_EQ(r->force_update, c.force);
    EXPECT_EQ(r->min_supported_version.has_value(), c.verified);
    EXPECT_EQ(r->feature_flags.empty(), !c.verified);
    EXPECT_EQ(r->checked_at_ms, 42);
  }

  // The untrusted installer is ignored when nothing is offered.
  auto older = update::parse_manifest(signer.signed_manifest(edited(base, [](json& m) {
    m["version"] = "2.0.0-beta.1";
    m["platforms"][kPlatform]["url"] = "https://evil.test/t.deb";
  })).dump());
  auto r = update::evaluate_manifest(*older, kCurrent, kPlatform, key, kTrust, 0);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE(r->has_update);

  // The banner is cut only after its full text was verified.
  auto long_banner = update::parse_manifest(
      signer.signed_manifest(edited(base, [](json& m) { m["maintenanceBanner"] = std::string(300, 'b'); }))
          .dump());
  r = update::evaluate_manifest(*long_banner, kCurrent, kPlatform, key, kTrust, 0);
  ASSERT_TRUE(r && r->verified);
  EXPECT_EQ(r->maintenance_banner->size(), 280u);
  EXPECT_EQ(r->install_kind, "auto");
  EXPECT_EQ(r->download_url, "https://dl.test/t.deb");

  // The control signature's own errors.
  auto m = *update::parse_manifest(signer.signed_manifest(base).dump());
  m.control_signature = *m.control_signature + "=";
  EXPECT_EQ(update::verify_control_signature(m, key).error().message,
            "Chữ ký trường điều khiển sai định dạng");
  m.control_signature = "AAAA";
  EXPECT_EQ(update::verify_control_signature(m, key).error().message,
            "Chữ ký trường điều khiển sai độ dài");
  m = *update::parse_manifest(signer.signed_manifest(base).dump());
  std::string not_a_point(32, '\0');
  not_a_point[0] = 2;
  EXPECT_EQ(update::verify_control_signature(m, not_a_point).error().message,
            "Khoá công khai cập nhật không hợp lệ");
}

TEST(UpdateManifest, InstallerFileNames) {
  EXPECT_EQ(update::installer_file_name("v2.1.0", "https://dl.test/setup.PKG?x=1"),
            "Tavella-2.1.0-update.pkg");
  EXPECT_EQ(update::installer_file_name("2.1.0 rc/1", "https://dl.test/download"),
            "Tavella-2.1.0rc1-update.deb");
  EXPECT_EQ(update::installer_file_name("2.1.0", "https://dl.test/a.deb#x"), "Tavella-2.1.0-update.deb");
}

TEST(UpdateFlags, AReplayedOlderManifestChangesNoFlag) {
  IndexDb db = std::move(*IndexDb::open_in_memory());
  update::CheckResult newer{.latest_version = "2.1.0", .min_supported_version = "2.0.0",
                            .feature_flags = {{"ai_enabled", false}}, .verified = true};
  ASSERT_TRUE(update::apply_verified_flags(db, newer, 1));
  EXPECT_FALSE(*is_ai_enabled(db));
  update::CheckResult replayed{.latest_version = "2.0.5", .feature_flags = {{"ai_enabled", true}},
                               .verified = true};
  ASSERT_TRUE(update::apply_verified_flags(db, replayed, 2));
  EXPECT_FALSE(*is_ai_enabled(db)) << "the older manifest switched AI back on";
  EXPECT_EQ(**db.kv_get("remote.min_supported_version"), "2.0.0");
  update::CheckResult unverified{.latest_version = "3.0.0", .feature_flags = {{"ai_enabled", true}}};
  ASSERT_TRUE(update::apply_verified_flags(db, unverified, 3));
  EXPECT_FALSE(*is_ai_enabled(db));
}

// A release server on 127.0.0.1 serving the feed and one installer, and an
// opener that records what it was given.
class UpdateService : public ::testing::Test {
 protected:
  UpdateService() : server_(ca_.issue("127.0.0.1")) {
    ca_.write_cert(tmp_ / "ca.pem");
    server_.routes().Get("/releases/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      res.status = feed_status_;
      res.set_content(feed_, "application/json");
    });
    server_.routes().Get("/dl/Tavella.deb", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(served_installer_, "application/vnd.debian.binary-package");
    });
    server_.start();
    std::string opener = (tmp_ / "opener").string();
    platform::write_file_synced(tmp_ / "opener",
                                "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.seen\"\nexit ${OPENER_EXIT:-0}\n");
    std::filesystem::permissions(tmp_ / "opener", std::filesystem::perms::owner_all);
    ctx_.config = ServiceConfig{.update_origins = {server_.origin() + "/"},
                                .feed_url = server_.origin() + "/releases/latest.json",
                                .release_page = server_.origin() + "/releases/",
                                .update_public_key = signer_.key_hex(),
                                .opener = opener};
    ctx_.tls.extra_ca_file = tmp_ / "ca.pem";
    ctx_.current_version = kCurrent;
    ctx_.platform_key = kPlatform;
    publish(installer_);
  }

  void publish(const std::string& signed_installer) {
    feed_ = signer_
                .signed_manifest(json{{"version", "2.1.0"},
                                      {"platforms",
                                       {{kPlatform, artifact(server_.origin() + "/dl/Tavella.deb",
                                                             signed_installer)}}}})
                .dump();
  }

  testing::TempDir tmp_;
  testing::TestCa ca_;
  Signer signer_;
  testing::HttpsServer server_;
  std::string feed_;
  int feed_status_ = 200;
  std::string installer_ = std::string(3 << 20, 'd') + "cuối";
  std::string served_installer_ = installer_;
  update::Context ctx_;
};

TEST_F(UpdateService, InstallsOnlyTheVerifiedInstaller) {
  auto check = update::check_update(ctx_, 7);
  ASSERT_TRUE(check) << check.error().text();
  EXPECT_TRUE(check->has_update);
  EXPECT_EQ(check->install_kind, "auto");

  auto installed = update::install_update(tmp_ / "data", ctx_);
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_TRUE(installed->launched);
  EXPECT_EQ(installed->saved_file_name, "Tavella-2.1.0-update.deb");
  platform::Path saved = tmp_ / "data" / "updates" / "Tavella-2.1.0-update.deb";
  EXPECT_EQ(*platform::read_file(saved), installer_);
  EXPECT_EQ(*platform::read_file(tmp_ / "opener.seen"), saved.string());

  // A tampered installer is refused and nothing of it stays.
  std::filesystem::remove_all(tmp_ / "data");
  std::filesystem::remove(tmp_ / "opener.seen");
  served_installer_ = installer_ + "!";
  auto tampered = update::install_update(tmp_ / "data", ctx_);
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error().message, "Tệp bộ cài tải về không khớp mã băm SHA-256 đã ký");
  EXPECT_TRUE(platform::fs().list_dir(tmp_ / "data" / "updates")->empty());
  EXPECT_FALSE(platform::exists(tmp_ / "opener.seen"));
}

TEST_F(UpdateService, FeedFailuresAndAFailingOpener) {
  feed_status_ = 302;
  auto redirected = update::check_update(ctx_, 0);
  ASSERT_FALSE(redirected);
  EXPECT_EQ(redirected.error().code, ErrorCode::E_PROVIDER);
  EXPECT_EQ(redirected.error().message, "Máy chủ cập nhật trả HTTP 302");
  EXPECT_EQ(std::get<double>(redirected.error().detail.at("status")), 302);

  feed_status_ = 200;
  feed_ = std::string(262'145, ' ');
  auto big = update::check_update(ctx_, 0);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().code, ErrorCode::E_TOO_LARGE);
  feed_ = "not json";
  EXPECT_EQ(update::check_update(ctx_, 0).error().message,
            "Manifest cập nhật không đúng định dạng JSON");

  publish(installer_);
  setenv("OPENER_EXIT", "4", 1);
  auto failed = update::install_update(tmp_ / "data", ctx_);
  unsetenv("OPENER_EXIT");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::E_IO);
  EXPECT_EQ(failed.error().message, "Không mở được gói cài đặt Tavella");
  std::filesystem::remove(tmp_ / "opener.seen");

  EXPECT_EQ(update::open_url("http://releases.test/", ctx_.config).error().message,
            "Chỉ cho phép tải cập nhật qua HTTPS");
  EXPECT_EQ(update::open_url("https://elsewhere.test/", ctx_.config).error().message,
            "Chỉ cho phép mở trang thuộc máy chủ phát hành chính thức của Tavella");
  EXPECT_FALSE(platform::exists(tmp_ / "opener.seen")) << "nothing was opened";
}

}  // namespace
}  // namespace tav
