/*
 * These tests cover a content-addressed asset store. put_asset names each file by the SHA-256 hex
 * of its bytes plus the lowercased extension, places it under the assets folder, and keeps any
 * file already there under that name. asset_path checks a hash and extension without writing or
 * lowercasing. The MIME tables map in both directions, decode_data_url accepts only strict base64
 * data URLs, and total_bytes sums the folder's direct files.
 */
#include "services/assets.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/crypto.h"
#include "lesson_docs.h"

namespace fs = std::filesystem;
using namespace tav;
using namespace tav::assets;

namespace {

// Returns the sorted file names in the assets folder, or an empty list when the folder is missing.
std::vector<std::string> asset_files(const fs::path& dir) {
  std::vector<std::string> names;
  if (fs::exists(dir / "assets"))
    for (auto& e : fs::directory_iterator(dir / "assets")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Both calls lowercase to png and land on the same name, so one file holds the content and both
// records are equal.
TEST(PutAsset, SameContentWithAnyExtensionCaseIsOneFile) {
  TempDir t;
  std::string png = "\x89PNG\r\n\x1a\n-body";
  auto upper = put_asset(t.path(), png, "PNG");
  auto lower = put_asset(t.path(), png, "png");
  ASSERT_TRUE(upper && lower);
  std::string hash = platform::sha256_hex(png);
  EXPECT_EQ(upper->hash, hash);
  EXPECT_EQ(upper->ext, "png");
  EXPECT_EQ(upper->mime, "image/png");
  EXPECT_EQ(upper->bytes, png.size());
  EXPECT_EQ(upper->to_json<nlohmann::json>(), lower->to_json<nlohmann::json>());
  EXPECT_EQ(asset_files(t.path()), std::vector<std::string>{hash + ".png"});
  EXPECT_EQ(slurp(t.path() / "assets" / (hash + ".png")), png);
}

TEST(PutAsset, UpperCaseJpegIsStoredAsLowerCase) {
  TempDir t;
  auto ref = put_asset(t.path(), "jpeg bytes", "JPEG");
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->ext, "jpeg");
  EXPECT_EQ(ref->mime, "image/jpeg");
  // ordered_json keeps the record's member order, so "assetHash" starts at offset 1, right after
  // the opening brace.
  auto ordered = ref->to_json<nlohmann::ordered_json>().dump();
  EXPECT_EQ(ordered.find("\"assetHash\""), 1u) << "members keep the record's order";
  EXPECT_LT(ordered.find("\"mime\""), ordered.find("\"bytes\""));
}

// Only the name is checked. A file already under the hash name is kept even though its content
// differs.
TEST(PutAsset, ExistingFileIsKeptAsIs) {
  TempDir t;
  std::string bytes = "content";
  fs::path target = t.path() / "assets" / (platform::sha256_hex(bytes) + ".bin");
  spit(target, "already here");
  ASSERT_TRUE(put_asset(t.path(), bytes, "bin"));
  EXPECT_EQ(slurp(target), "already here");
}

// Exactly kMaxAssetBytes is accepted. One byte more is refused as too large even with an invalid
// extension, which shows size is checked first. Only the first file is left.
TEST(PutAsset, SizeLimitIsInclusiveAndCheckedBeforeTheExtension) {
  TempDir t;
  std::string at_limit(kMaxAssetBytes, 'a');
  auto ok = put_asset(t.path(), at_limit, "bin");
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->bytes, kMaxAssetBytes);

  at_limit.push_back('a');
  auto big = put_asset(t.path(), at_limit, "not valid!");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().code, ErrorCode::E_TOO_LARGE);
  EXPECT_EQ(big.error().message, "Tài nguyên vượt 100 MB");
  EXPECT_EQ(std::get<double>(big.error().detail.at("maxMb")), 100);
  EXPECT_EQ(asset_files(t.path()).size(), 1u);
}

// An extension must be 1 to 16 ASCII letters or digits; 17 characters, dots, hyphens, spaces and
// non-ASCII letters are refused.
TEST(PutAsset, BadExtensionsAreRefusedAndWriteNothing) {
  TempDir t;
  for (const char* ext : {"", "abcdefghijklmnopq", "tar.gz", "x-y", "p g", "ảnh"}) {
    auto r = put_asset(t.path(), "x", ext);
    ASSERT_FALSE(r) << ext;
    EXPECT_EQ(r.error().code, ErrorCode::E_INPUT) << ext;
    EXPECT_EQ(r.error().message, "Đuôi tệp tài nguyên không hợp lệ");
  }
  EXPECT_TRUE(put_asset(t.path(), "x", "abcdefghijklmnop")) << "16 characters are allowed";
  EXPECT_EQ(asset_files(t.path()).size(), 1u);
}

// The content goes to a temporary file first. When the first write fails with ENOSPC, the result
// is E_FULL, no file appears under the final name, and the earlier asset is untouched. ScopedFs
// applies the faults only within its scope.
TEST(PutAsset, DiskFullLeavesNoAssetUnderItsFinalName) {
  TempDir t;
  ASSERT_TRUE(put_asset(t.path(), "first", "txt"));
  tav::testing::FaultFs faults;
  faults.fail_at(tav::testing::FsOp::write, 1, ENOSPC);  // the temporary file's content
  platform::ScopedFs scoped(faults);
  auto r = put_asset(t.path(), "second", "txt");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::E_FULL);
  EXPECT_FALSE(fs::exists(t.path() / "assets" / (platform::sha256_hex("second") + ".txt")));
  EXPECT_TRUE(fs::exists(t.path() / "assets" / (platform::sha256_hex("first") + ".txt")));
}

// The hash must be exactly 64 lowercase hex digits and is checked before the extension. The
// extension is validated but kept as given, so "PNG" stays uppercase in the file name.
TEST(AssetPath, ChecksHashThenExtensionWithoutLowerCasing) {
  TempDir t;
  std::string hash(64, 'a');
  auto ok = asset_path(t.path(), hash, "png");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, t.path() / "assets" / (hash + ".png"));

  struct Case {
    std::string hash, ext;
    ErrorCode code;
  } cases[] = {
      {std::string(64, 'A'), "png", ErrorCode::E_ID},
      {std::string(63, 'a'), "png", ErrorCode::E_ID},
      {std::string(63, 'a') + "g", "png", ErrorCode::E_ID},
      {std::string(64, 'A'), "p.g", ErrorCode::E_ID},  // hash first
      {hash, "p/g", ErrorCode::E_INPUT},
  };
  for (const Case& c : cases) {
    auto r = asset_path(t.path(), c.hash, c.ext);
    ASSERT_FALSE(r) << c.hash << " " << c.ext;
    EXPECT_EQ(r.error().code, c.code) << c.hash << " " << c.ext;
  }
  EXPECT_EQ(asset_path(t.path(), std::string(64, 'A'), "png").error().message, "Mã băm tài nguyên không hợp lệ");
  auto upper = asset_path(t.path(), hash, "PNG");
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->filename(), hash + ".PNG");
}

// mime_from_ext ignores case and gives application/octet-stream for empty or unknown extensions.
// ext_from_mime needs an exact lowercase MIME: image/jpeg and image/jpg both give jpg, and
// uppercase, empty or parameterised types give bin.
TEST(MimeTables, BothDirections) {
  struct Case {
    const char* ext;
    const char* mime;
  } from_ext[] = {{"png", "image/png"},          {"JPG", "image/jpeg"},      {"jpeg", "image/jpeg"},
                  {"gif", "image/gif"},          {"webp", "image/webp"},     {"svg", "image/svg+xml"},
                  {"pdf", "application/pdf"},    {"glb", "model/gltf-binary"}, {"obj", "model/obj"},
                  {"Mp4", "video/mp4"},          {"webm", "video/webm"},     {"", "application/octet-stream"},
                  {"usdz", "application/octet-stream"}};
  for (const Case& c : from_ext) EXPECT_EQ(mime_from_ext(c.ext), c.mime) << c.ext;

  Case from_mime[] = {{"png", "image/png"},    {"jpg", "image/jpeg"},     {"jpg", "image/jpg"},
                      {"gif", "image/gif"},    {"webp", "image/webp"},    {"svg", "image/svg+xml"},
                      {"pdf", "application/pdf"}, {"glb", "model/gltf-binary"}, {"obj", "model/obj"},
                      {"mp4", "video/mp4"},    {"webm", "video/webm"},    {"bin", "IMAGE/PNG"},
                      {"bin", ""},             {"bin", "image/png;x"}};
  for (const Case& c : from_mime) EXPECT_EQ(ext_from_mime(c.mime), c.ext) << c.mime;
}

// The URL must start with lowercase "data:" and contain ";base64," before the comma. The MIME is
// the text before the first ';', so a charset parameter is dropped, and an empty payload gives
// empty bytes. The base64 must be padded with zero trailing bits, use the standard alphabet, and
// hold no whitespace or padding in the middle.
TEST(DecodeDataUrl, AcceptsOnlyCanonicalBase64) {
  struct Case {
    std::string url;
    std::optional<std::string> bytes;
    std::string mime;
  } cases[] = {
      {"data:image/png;base64,iVBORw0KGgo=", std::string("\x89PNG\r\n\x1a\n"), "image/png"},
      {"data:;base64,QUJD", std::string("ABC"), ""},
      {"data:text/plain;charset=utf-8;base64,QQ==", std::string("A"), "text/plain"},
      {"data:x;base64,", std::string(), "x"},
      {"data:image/png;base64,QUJ", std::nullopt, ""},     // unpadded
      {"data:image/png;base64,QQ", std::nullopt, ""},      // padding missing
      {"data:image/png;base64,QR==", std::nullopt, ""},    // non-zero trailing bits
      {"data:image/png;base64,QUI=", std::string("AB"), "image/png"},
      {"data:image/png;base64,QUJ=", std::nullopt, ""},    // non-zero trailing bits
      {"data:image/png;base64,QQ==QQ==", std::nullopt, ""},  // padding inside
      {"data:image/png;base64,Q===", std::nullopt, ""},
      {"data:image/png;base64,QU JD", std::nullopt, ""},   // blank inside
      {"data:image/png;base64,QUJD\n", std::nullopt, ""},
      {"data:image/png;base64,QU-_", std::nullopt, ""},    // URL-safe alphabet
      {"data:image/png,QUJD", std::nullopt, ""},           // not base64
      {"data:image/png;base64QUJD", std::nullopt, ""},     // no comma
      {"DATA:;base64,QUJD", std::nullopt, ""},
      {"data:", std::nullopt, ""},
      {"https://example.com/a.png", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto r = decode_data_url(c.url);
    ASSERT_EQ(r.has_value(), c.bytes.has_value()) << c.url;
    if (!r) continue;
    EXPECT_EQ(r->bytes, *c.bytes) << c.url;
    EXPECT_EQ(r->mime, c.mime) << c.url;
  }
  // A data URL with no media type yields an empty MIME, which maps to bin.
  EXPECT_EQ(ext_from_mime(decode_data_url("data:;base64,QUJD")->mime), "bin");
}

// Only regular files directly in the assets folder count: 5 + 3 = 8. The nested file and the file
// outside the folder are ignored, and a missing folder gives 0.
TEST(TotalBytes, SumsRegularFilesDirectlyInTheAssetsFolder) {
  TempDir t;
  EXPECT_EQ(total_bytes(t.path()), 0u) << "no assets folder";
  spit(t.path() / "assets" / "a.png", "12345");
  spit(t.path() / "assets" / "b.bin", "123");
  spit(t.path() / "assets" / "nested" / "c.bin", "1234567");
  spit(t.path() / "outside.bin", "123456789");
  EXPECT_EQ(total_bytes(t.path()), 8u);
}
