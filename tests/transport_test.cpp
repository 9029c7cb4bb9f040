// The command transport over real loopback HTTP: security answers, argument
// decoding, replies, logging and the blocking pool.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <regex>
#include <thread>

#include "commands/registry.h"
#include "transport/server.h"
#include "loopback.h"

namespace tav {
namespace {

using commands::ArgType;
using commands::Body;
using commands::Bytes;
using commands::Call;
using commands::OJson;
using commands::Pool;
using commands::Reply;

commands::Registry test_registry() {
  commands::Registry r = commands::build_registry();
  r.add({.name = "test_echo",
         .args = {{"id", ArgType::text}, {"folderId", ArgType::opt_text},
                  {"pinned", ArgType::boolean}, {"req", ArgType::object}},
         .handler = [](const Call& c) -> Result<Reply> {
           OJson out;
           out["id"] = c.text("id");
           out["folderId"] = c.opt_text("folderId") ? OJson(*c.opt_text("folderId")) : OJson();
           out["pinned"] = c.boolean("pinned");
           return out;
         }});
  r.add({.name = "test_fail",
         .args = {},
         .handler = [](const Call&) -> Result<Reply> {
           return fail(AppError::make(ErrorCode::E_NOT_FOUND, "Không tìm thấy").with_num("n", 3));
         }});
  r.add({.name = "test_binary",
         .args = {},
         .handler = [](const Call& c) -> Result<Reply> {
           TAV_ASSIGN(std::string ext, c.header("x-ext"));
           return Bytes{ext + ":" + std::string(c.body.rbegin(), c.body.rend())};
         },
         .body = Body::binary,
         .json_body_error = AppError::input("Yêu cầu cần dữ liệu nhị phân")});
  r.add({.name = "test_blocking",
         .args = {},
         .handler = [](const Call&) -> Result<Reply> { throw std::runtime_error("worker died"); },
         .pool = Pool::blocking,
         .interrupted_error = AppError::make(ErrorCode::E_IO, "Tác vụ bị gián đoạn")});
  r.add({.name = "test_a_rather_long_command_name",
         .args = {},
         .handler = [](const Call&) -> Result<Reply> { return OJson("long"); }});
  return r;
}

class Transport : public testing::LoopbackTest {
 protected:
  Transport() : LoopbackTest(test_registry()) {}

  httplib::Result post(const std::string& cmd, const std::string& body,
                       httplib::Headers extra = {}) {
    return client_->Post(("/ipc/" + cmd).c_str(), auth(std::move(extra)), body, "application/json");
  }
  std::string log() const {
    std::ifstream in(state_->data_dir / "logs" / "app.log");
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(Transport, SecurityAnswers) {
  std::string port = std::to_string(server_->port());
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"no token", {}, 401},
      {"wrong token", {{"x-tavella-token", std::string(64, 'b')}}, 401},
      {"short token", {{"x-tavella-token", "aaaa"}}, 401},
      {"foreign host", auth({{"Host", "evil.example:" + port}}), 403},
      {"host on another port", auth({{"Host", "127.0.0.1:1"}}), 403},
      {"foreign origin", auth({{"Origin", "http://evil.example"}}), 403},
      {"null origin", auth({{"Origin", "null"}}), 403},
      {"own origin", auth({{"Origin", "http://127.0.0.1:" + port}}), 200},
      {"localhost", auth({{"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}}), 200},
  };
  for (const auto& c : cases) {
    auto res = client_->Post("/ipc/lesson_new_id", c.headers, "{}", "application/json");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin")) << c.what;
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store") << c.what;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.what;
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), transport::kContentSecurityPolicy);
  }
  // The page itself needs no token but still checks the host.
  auto page = client_->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<div id=\"root\">"), std::string::npos);
  EXPECT_FALSE(page->has_header("Cache-Control"));
  EXPECT_EQ(client_->Get("/", {{"Host", "evil.example"}})->status, 403);
  EXPECT_EQ(client_->Get("/missing.js")->status, 404);
}

TEST_F(Transport, RepliesAreNeverCompressed) {
  httplib::Headers accepts = {{"Accept-Encoding", "br, gzip, deflate"}};
  auto page = client_->Get("/", accepts);
  EXPECT_FALSE(page->has_header("Content-Encoding"));
  auto reply = post("test_echo", R"({"id":"x","pinned":true,"req":{}})", accepts);
  EXPECT_FALSE(reply->has_header("Content-Encoding"));
  EXPECT_EQ(reply->body, R"({"id":"x","folderId":null,"pinned":true})");
}

TEST_F(Transport, LongCommandNamesAreFound) {
  // Longer than a short-string buffer: the name must outlive the dispatch.
  auto res = post("test_a_rather_long_command_name", "{}");
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "\"long\"");
}

TEST_F(Transport, UnknownCommandIs404AndUnlogged) {
  auto res = post("no_such_command", "{}");
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(log(), "");
}

TEST_F(Transport, DecodingFailuresAre400NamingCommandAndKey) {
  struct Case {
    const char* body;
    const char* key;  // nullptr: accepted
  } cases[] = {
      {R"({"folderId":null,"pinned":true,"req":{}})", "id"},
      {R"({"id":7,"pinned":true,"req":{}})", "id"},
      {R"({"id":"a","pinned":"yes","req":{}})", "pinned"},
      {R"({"id":"a","folderId":3,"pinned":true,"req":{}})", "folderId"},
      {R"({"id":"a","pinned":true,"req":[]})", "req"},
      {R"({"id":"a","pinned":true,"req":{}})", nullptr},
      {R"({"id":"a","folderId":null,"pinned":false,"req":{"x":1}})", nullptr},
      // Beyond the 64-bit range: read as a floating-point number.
      {R"({"id":"a","pinned":true,"req":{"n":18446744073709551616}})", nullptr},
  };
  for (const auto& c : cases) {
    auto res = post("test_echo", c.body);
    if (c.key) {
      EXPECT_EQ(res->status, 400) << c.body;
      EXPECT_NE(res->body.find("test_echo"), std::string::npos) << res->body;
      EXPECT_NE(res->body.find(c.key), std::string::npos) << res->body;
      EXPECT_TRUE(res->get_header_value("Content-Type").starts_with("text/plain"));
    } else {
      EXPECT_EQ(res->status, 200) << c.body << res->body;
    }
  }
  EXPECT_EQ(post("test_echo", "[1,2]")->status, 400);
  EXPECT_EQ(post("test_echo", "{broken")->status, 400);
  auto ok = post("test_echo", R"({"id":"x","pinned":true,"req":{}})");
  EXPECT_EQ(ok->body, R"({"id":"x","folderId":null,"pinned":true})");
  auto escaped = post("test_echo", R"({"id":"q\"\u00e9\n","folderId":"f","pinned":false,"req":{}})");
  EXPECT_EQ(escaped->body, R"({"id":"q\"é\n","folderId":"f","pinned":false})");
}

// `depth` levels of arrays or of objects around a number.
std::string nested(char open, std::size_t depth) {
  std::string out;
  out.reserve(depth * 6 + 1);
  for (std::size_t i = 0; i < depth; ++i) out += open == '[' ? "[" : R"({"a":)";
  out += '1';
  for (std::size_t i = 0; i < depth; ++i) out += open == '[' ? ']' : '}';
  return out;
}

// Deeply nested arguments are refused before anything recursive reads them,
// whether they are the whole body or one member, and the server goes on.
TEST_F(Transport, HostileNestingIsA400AndTheServerGoesOn) {
  constexpr std::size_t kHostile = 200'000;
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"arrays as the body", nested('[', kHostile)},
      {"objects as the body", nested('{', kHostile)},
      {"arrays as a member", R"({"id":"les_a","x":)" + nested('[', kHostile) + "}"},
      {"objects as a member", R"({"id":"les_a","x":)" + nested('{', kHostile) + "}"},
      {"just past the bound", R"({"id":"les_a","x":)" + nested('[', commands::kMaxArgumentDepth) + "}"},
      // Unclosed: nothing ever parses it, but it is counted all the same.
      {"unclosed", std::string(kHostile, '[')},
  };
  for (const Case& c : cases) {
    auto res = post("lesson_open", c.body);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 400) << c.what;
    EXPECT_TRUE(res->body.starts_with("lesson_open: ")) << c.what << ": " << res->body;
    EXPECT_EQ(post("lesson_new_id", "{}")->status, 200) << c.what;
  }
  // At the bound the arguments are read as usual.
  auto at_bound = post("test_echo", R"({"id":"a","pinned":true,"req":)" +
                                        nested('{', commands::kMaxArgumentDepth - 1) + "}");
  EXPECT_EQ(at_bound->status, 200) << at_bound->body;
  // A document nested as deep inside lesson_save's text is the store's refusal.
  std::string doc = R"({"schemaVersion":2,"id":"les_a","pages":[{"id":"p","strokes":[]}],"x":)" +
                    nested('[', kHostile) + "}";
  auto save = post("lesson_save", nlohmann::json{{"id", "les_a"}, {"json", doc}}.dump());
  EXPECT_EQ(save->status, 422);
  EXPECT_NE(save->body.find("JSON sổ không hợp lệ"), std::string::npos) << save->body;
  EXPECT_EQ(post("lesson_new_id", "{}")->status, 200);
}

TEST_F(Transport, AppErrorsAre422WithTheirJsonAndAreLogged) {
  auto res = post("test_fail", "{}");
  EXPECT_EQ(res->status, 422);
  EXPECT_EQ(res->body,
            R"({"code":"E_NOT_FOUND","message":"Không tìm thấy","retryable":false,"detail":{"n":3.0}})");
  std::regex line(R"(\{"ts":\d+,"cmd":"test_fail","code":"E_NOT_FOUND","ms":\d+\}\n)");
  EXPECT_TRUE(std::regex_match(log(), line)) << log();
}

TEST_F(Transport, BinaryCommands) {
  auto res = client_->Post("/ipc/test_binary", auth({{"x-ext", "png"}}), std::string("ab\0c", 4),
                           "application/octet-stream");
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(res->body, std::string("png:c\0ba", 8));

  auto json_body = post("test_binary", "{}", {{"x-ext", "png"}});
  EXPECT_EQ(json_body->status, 422);
  EXPECT_NE(json_body->body.find("Yêu cầu cần dữ liệu nhị phân"), std::string::npos);

  struct Case {
    const char* what;
    httplib::Headers headers;
  } bad[] = {
      {"missing", {}},
      {"non-ascii", {{"x-ext", "p\xc3\xa1ng"}}},
  };
  for (const auto& c : bad) {
    auto r = client_->Post("/ipc/test_binary", auth(c.headers), "x", "application/octet-stream");
    EXPECT_EQ(r->status, 422) << c.what;
    EXPECT_EQ(r->body, R"({"code":"E_INPUT","message":"Thiếu tham số trong yêu cầu",)"
                       R"("retryable":false,"detail":{"header":"x-ext"}})")
        << c.what;
  }
}

TEST_F(Transport, NewIdsAreUniqueAndUnlogged) {
  std::regex id_rule(R"("les_[0-9a-f]{20}")");
  auto a = post("lesson_new_id", "{}");
  auto b = post("lesson_new_id", "{}");
  EXPECT_TRUE(std::regex_match(a->body, id_rule)) << a->body;
  EXPECT_TRUE(std::regex_match(b->body, id_rule)) << b->body;
  EXPECT_NE(a->body, b->body);
  EXPECT_EQ(log(), "");
  post("test_echo", R"({"id":"x","pinned":true,"req":{}})");
  EXPECT_NE(log().find(R"("cmd":"test_echo","code":"OK")"), std::string::npos);
}

TEST_F(Transport, ADyingBlockingTaskBecomesTheCommandsError) {
  auto res = post("test_blocking", "{}");
  EXPECT_EQ(res->status, 422);
  EXPECT_EQ(res->body, R"({"code":"E_IO","message":"Tác vụ bị gián đoạn","retryable":true})");
  // The server keeps serving.
  EXPECT_EQ(post("lesson_new_id", "{}")->status, 200);
}

TEST_F(Transport, EraseCommandsAreWiredToTheirServices) {
  auto lesson = [](const std::string& id) {
    return OJson{{"schemaVersion", 2}, {"id", id}, {"title", id}, {"pages", {{{"id", "pg_1"}, {"strokes", OJson::array()}}}}}.dump();
  };
  for (const char* id : {"les_kept", "les_binned"})
    ASSERT_EQ(post("lesson_save", OJson{{"id", id}, {"json", lesson(id)}}.dump())->status, 200);
  ASSERT_EQ(post("lesson_trash", R"({"id":"les_binned"})")->status, 200);
  for (const char* name : {"An", "Bình"})
    ASSERT_EQ(post("roster_add", OJson{{"classLabel", "10A1"}, {"name", name}}.dump())->status, 200);
  ASSERT_TRUE(state_->secrets->set("byok:openai", "sk-test"));

  auto preview = post("erase_preview", "{}");
  EXPECT_EQ(preview->status, 200);
  EXPECT_EQ(preview->body, R"({"lessons":1,"trashed":1,"rosterNames":2,"aiCards":0,"byokKeys":1})");

  auto level1 = post("erase_level1", "{}");
  EXPECT_EQ(level1->status, 200);
  EXPECT_EQ(level1->body, R"({"level":1,"removedRosterNames":2,"removedLessons":0,"secretsCleared":0,)"
                          R"("verifiedClean":true,"leftovers":[]})");
  EXPECT_EQ(post("roster_list", R"({"classLabel":"10A1"})")->body, "[]");
  EXPECT_NE(log().find(R"("cmd":"erase_level1","code":"OK")"), std::string::npos) << log();

  auto refused = post("erase_level2", R"({"confirm":"xoa"})");
  EXPECT_EQ(refused->status, 422);
  EXPECT_EQ(refused->body, R"({"code":"E_INPUT","message":"Cần nhập đúng chữ XOÁ để xác nhận",)"
                           R"("retryable":false,"detail":{"expected":"XOÁ"}})");
  EXPECT_EQ(post("erase_preview", "{}")->body, R"({"lessons":1,"trashed":1,"rosterNames":0,"aiCards":0,"byokKeys":1})");

  auto level2 = post("erase_level2", R"({"confirm":" XOÁ "})");
  EXPECT_EQ(level2->status, 200);
  EXPECT_EQ(level2->body, R"({"level":2,"removedRosterNames":0,"removedLessons":2,"secretsCleared":1,)"
                          R"("verifiedClean":true,"leftovers":[]})");
  // The log folder went with everything else, and the erase wrote nothing into a new one.
  EXPECT_FALSE(std::filesystem::exists(state_->data_dir / "logs"));
  EXPECT_FALSE(std::filesystem::exists(state_->data_dir / "lessons"));
  // The core goes on over the new, empty index; later commands log again.
  EXPECT_EQ(post("erase_preview", "{}")->body, R"({"lessons":0,"trashed":0,"rosterNames":0,"aiCards":0,"byokKeys":0})");
  std::regex only_preview(R"(\{"ts":\d+,"cmd":"erase_preview","code":"OK","ms":\d+\}\n)");
  EXPECT_TRUE(std::regex_match(log(), only_preview)) << log();
}

}  // namespace
}  // namespace tav
