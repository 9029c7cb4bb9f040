#include "services/migrate.h"

#include <gtest/gtest.h>

#include "services/storage.h"
#include "lesson_docs.h"

namespace fs = std::filesystem;
using namespace tav;
using migrate::Json;

namespace {

Json fixture(const std::string& name) {
  return Json::parse(slurp(fs::path(TAVELLA_SOURCE_DIR) / "tests/fixtures/migrate" / name));
}

// A minimal document that passes every check.
Json good_v2() {
  return Json::parse(R"({"schemaVersion":2,"id":"les_a","pages":[{"id":"pg_1","strokes":[]}]})");
}

struct FailingSink : migrate::AssetSink {
  int calls = 0;
  Result<Json> put(std::string_view, std::string_view) override {
    ++calls;
    return fail(AppError::make(ErrorCode::E_FULL, "Ổ đĩa đã đầy, chưa lưu được dữ liệu"));
  }
};

}  // namespace

TEST(DetectVersion, ReadsNonNegativeIntegersOnly) {
  struct Case {
    const char* doc;
    std::optional<std::uint64_t> version;
  } cases[] = {
      {R"({"schemaVersion":2})", 2},
      {R"({"version":1})", 1},
      {R"({"schemaVersion":2,"version":1})", 2},
      {R"({"schemaVersion":-1,"version":1})", 1},
      {R"({"schemaVersion":"2","version":1})", 1},
      {R"({"schemaVersion":2.0})", std::nullopt},
      {R"({"schemaVersion":"2"})", std::nullopt},
      {R"({"schemaVersion":-2})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([2])", std::nullopt},
      {R"({"schemaVersion":18446744073709551615})", 18446744073709551615ull},
  };
  // The editable and the read-only view of a document must agree.
  for (const Case& c : cases) {
    for (auto v : {migrate::detect_version(Json::parse(c.doc)), migrate::detect_version(FastJson(c.doc).root())}) {
      ASSERT_EQ(v.has_value(), c.version.has_value()) << c.doc;
      if (v) EXPECT_EQ(*v, *c.version) << c.doc;
      else EXPECT_EQ(v.error().message, "Sổ không có trường phiên bản") << c.doc;
    }
  }
}

TEST(EnsureSupported, OneAndTwoOnly) {
  EXPECT_TRUE(migrate::ensure_supported(1));
  EXPECT_TRUE(migrate::ensure_supported(2));
  auto zero = migrate::ensure_supported(0);
  EXPECT_EQ(zero.error().code, ErrorCode::E_CORRUPT);
  EXPECT_EQ(zero.error().message, "Phiên bản sổ không hợp lệ");
  auto newer = migrate::ensure_supported(3);
  EXPECT_EQ(newer.error().code, ErrorCode::E_VERSION);
  EXPECT_EQ(newer.error().message, "Sổ được tạo bởi phiên bản Tavella mới hơn, hãy cập nhật ứng dụng");
  EXPECT_EQ(std::get<double>(newer.error().detail.at("schemaVersion")), 3);
}

TEST(ValidateV2, ChecksRunInOrderAndTheFirstFailureWins) {
  ASSERT_TRUE(migrate::validate_v2(FastJson(good_v2().dump()).root()));
  struct Case {
    const char* doc;
    ErrorCode code;
    const char* message;
  } cases[] = {
      {R"({"id":"a","pages":[]})", ErrorCode::E_CORRUPT, "Sổ không có trường phiên bản"},
      {R"({"schemaVersion":0})", ErrorCode::E_CORRUPT, "Phiên bản sổ không hợp lệ"},
      {R"({"schemaVersion":3,"pages":"x"})", ErrorCode::E_VERSION,
       "Sổ được tạo bởi phiên bản Tavella mới hơn, hãy cập nhật ứng dụng"},
      {R"({"version":1,"id":"a","pages":[{"id":"p","strokes":[]}]})", ErrorCode::E_INPUT, "Chỉ ghi sổ ở schema v2"},
      {R"({"schemaVersion":2,"pages":{}})", ErrorCode::E_INPUT, "Sổ thiếu danh sách trang"},
      {R"({"schemaVersion":2,"pages":[]})", ErrorCode::E_INPUT, "Sổ phải có ít nhất 1 trang"},
      {R"({"schemaVersion":2,"id":7,"pages":[{}]})", ErrorCode::E_INPUT, "Sổ thiếu mã"},
      {R"({"schemaVersion":2,"id":"a","pages":[{"id":"p","strokes":[]},{"id":"q"}]})", ErrorCode::E_INPUT,
       "Trang trong sổ thiếu mã hoặc danh sách nét"},
      {R"({"schemaVersion":2,"id":"a","pages":[{"id":1,"strokes":[]}]})", ErrorCode::E_INPUT,
       "Trang trong sổ thiếu mã hoặc danh sách nét"},
      {R"({"schemaVersion":2,"id":"a","pages":[{"id":"p","strokes":[],"images":[{"src":"data:image/png;base64,QQ=="}]}],
          "classroom":{"picker":{"students":[]}}})",
       ErrorCode::E_INPUT, "Sổ v2 không được nhúng dữ liệu base64, hãy dùng assets/"},
      {R"({"schemaVersion":2,"id":"a","pages":[{"id":"p","strokes":[]}],"classroom":{"picker":{"students":null}}})",
       ErrorCode::E_INPUT, "Sổ v2 không được chứa danh sách học sinh"},
  };
  for (const Case& c : cases) {
    auto r = migrate::validate_v2(FastJson(c.doc).root());
    ASSERT_FALSE(r) << c.doc;
    EXPECT_EQ(r.error().code, c.code) << c.doc;
    EXPECT_EQ(r.error().message, c.message) << c.doc;
  }
  Json picker_without_students = good_v2();
  picker_without_students["classroom"] = Json::parse(R"({"picker":{"visible":true},"students":[]})");
  EXPECT_TRUE(migrate::validate_v2(FastJson(picker_without_students.dump()).root()));
}

TEST(EmbeddedDataUrl, FreeTextKeysAreExemptEverywhereElseCounts) {
  const std::string url = "data:image/png;base64,QQ==";
  for (const char* key : {"title", "latex", "label", "text", "name", "recognizedText"}) {
    Json doc = good_v2();
    doc["pages"][0]["texts"] = Json::array({Json{{key, url}}});
    doc[key] = url;
    EXPECT_FALSE(migrate::has_embedded_data_url(FastJson(doc.dump()).root())) << key;
    EXPECT_TRUE(migrate::validate_v2(FastJson(doc.dump()).root())) << key;
  }
  struct Case {
    Json value;
    bool hit;
  } cases[] = {
      {Json{{"src", url}}, true},
      {Json{{"a", Json{{"b", Json::array({Json::array({url})})}}}}, true},
      {Json{{"text", Json::array({url})}}, false},  // elements inherit the array's key
      {Json{{"text", Json{{"src", url}}}}, true},   // a nested member has its own key
      {Json(url), true},                            // bare top-level string
      {Json{{"src", "data:image/png,QQ=="}}, false},
      {Json{{"src", "data:;base64,"}}, true},
      {Json{{"src", "https://x/;base64,"}}, false},
      {Json{{"n", 5}, {"b", true}, {"z", nullptr}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(migrate::has_embedded_data_url(FastJson(c.value.dump()).root()), c.hit) << c.value.dump();
}

TEST(EmbeddedDataUrl, TheSourceTextSkipsTheWalkOnlyWhereNoStringCanHoldTheMarker) {
  // The marker's characters may each come escaped; such a text still holds a \u.
  struct Case {
    const char* src;  // as written in the JSON text
    bool refused;
  } cases[] = {
      {R"(data:image/png;base64,QQ==)", true},
      {R"(data:image/png\u003bbase64,QQ==)", true},
      {R"(data:image/png;\u0062ase64,QQ==)", true},
      {R"(data:image/png;base64\u002cQQ==)", true},
      {R"(https://x/\\u;b)", false},  // an escaped backslash before a u opens no \u escape
  };
  for (const Case& c : cases) {
    Json doc = good_v2();
    doc["pages"][0]["images"] = Json::array({Json{{"src", "@"}}});
    std::string text = doc.dump();
    text.replace(text.find('@'), 1, c.src);
    FastJson parsed(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(!migrate::validate_v2(parsed.root(), text), c.refused) << c.src;
    EXPECT_EQ(migrate::may_hold_base64_marker(text), c.refused) << c.src;
  }
}

// Each version-1 fixture converts to its version-2 twin, compared as text so
// that integers and doubles must match too; assets land in the lesson folder.
TEST(MigrateV1, FixturesConvertFieldByField) {
  struct Case {
    const char* name;
    std::vector<std::string> students;
    std::uint64_t dropped;
    std::size_t asset_files;
  } cases[] = {
      {"full", {"An", "Minh", "Bình"}, 1, 3},
      {"samples", {}, 0, 0},
  };
  for (const Case& c : cases) {
    TempDir t;
    storage::DirSink sink(t.path());
    auto m = migrate::migrate_v1_to_v2(fixture(std::string(c.name) + ".v1.json"), sink);
    ASSERT_TRUE(m) << c.name << ": " << m.error().text();
    EXPECT_EQ(m->document.dump(1), fixture(std::string(c.name) + ".v2.json").dump(1)) << c.name;
    EXPECT_EQ(m->students, c.students) << c.name;
    EXPECT_EQ(m->dropped, c.dropped) << c.name;
    std::size_t files = 0;
    if (fs::exists(t.path() / "assets")) files = std::distance(fs::directory_iterator(t.path() / "assets"), {});
    EXPECT_EQ(files, c.asset_files) << c.name;
    EXPECT_EQ(sink.stored().size(), c.asset_files + (c.asset_files ? 1 : 0)) << "one picture stored twice";
    EXPECT_TRUE(migrate::validate_v2(FastJson(m->document.dump()).root())) << c.name;
  }
}

TEST(MigrateV1, StudentListIsSampleDataOnlyWhenEveryNameIsASample) {
  auto students_of = [](const char* list) {
    Json doc = Json::parse(R"({"version":1,"pages":[{}]})");
    doc["classroom"]["picker"]["students"] = Json::parse(list);
    TempDir t;
    storage::DirSink sink(t.path());
    return migrate::migrate_v1_to_v2(doc, sink)->students;
  };
  EXPECT_EQ(students_of(R"([" Giang ","Hà","Dũng"])"), std::vector<std::string>{});
  EXPECT_EQ(students_of(R"(["An","an"])"), (std::vector<std::string>{"An", "an"}));
  EXPECT_EQ(students_of(R"([" Trâm "])"), std::vector<std::string>{"Trâm"});
  EXPECT_EQ(students_of(R"("An")"), std::vector<std::string>{});
}

TEST(MigrateV1, RefusesOtherVersionsAndBrokenPages) {
  struct Case {
    const char* doc;
    ErrorCode code;
    const char* message;
  } cases[] = {
      {R"({"schemaVersion":2,"pages":[{}]})", ErrorCode::E_INPUT, "Chỉ chuyển được sổ phiên bản 1"},
      {R"({"pages":[{}]})", ErrorCode::E_CORRUPT, "Sổ không có trường phiên bản"},
      {R"({"version":1})", ErrorCode::E_CORRUPT, "Sổ v1 thiếu danh sách trang"},
      {R"({"version":1,"pages":{"0":{}}})", ErrorCode::E_CORRUPT, "Sổ v1 thiếu danh sách trang"},
      {R"({"version":1,"pages":[]})", ErrorCode::E_CORRUPT, "Sổ v1 không có trang nào"},
  };
  for (const Case& c : cases) {
    FailingSink sink;
    auto r = migrate::migrate_v1_to_v2(Json::parse(c.doc), sink);
    ASSERT_FALSE(r) << c.doc;
    EXPECT_EQ(r.error().code, c.code) << c.doc;
    EXPECT_EQ(r.error().message, c.message) << c.doc;
  }
}

TEST(MigrateV1, SinkFailureAbortsTheWholeConversion) {
  Json doc = Json::parse(R"({"version":1,"pages":[{"id":"a"},
      {"images":[{"dataUrl":"data:x;base64,***"},{"dataUrl":"data:image/png;base64,QQ=="},
                 {"dataUrl":"data:image/png;base64,QUI="}]}]})");
  FailingSink sink;
  auto r = migrate::migrate_v1_to_v2(doc, sink);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::E_FULL);
  EXPECT_EQ(sink.calls, 1) << "the first failure stops the conversion";
}
