// The AI proxy: request checks, provider calls and answers, failure mapping
// and the cancel registry; then the production client against a fake
// provider over real HTTPS.
#include "services/ai_proxy.h"

#include <gtest/gtest.h>

#include "services/ai_requests.h"
#include "support.h"
#include "support/fake_provider.h"
#include "support/test_ca.h"

namespace tav::ai {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeProvider;

constexpr const char* kKey = "sk-test-key-0123456789";

// Answers every call with `reply` and remembers the calls.
class SubstituteClient : public HttpClient {
 public:
  // Ignores the cancel flag and returns the same canned reply for every call.
  explicit SubstituteClient(json reply) : reply_(std::move(reply)) {}
  std::expected<json, HttpFailure> post_json(const HttpCall& call,
                                             const std::atomic<bool>&) const override {
    calls.push_back(call);
    return reply_;
  }
  // This is mutable because post_json is const. Tests check it is empty to prove a request was
  // refused before any HTTP call.
  mutable std::vector<HttpCall> calls;

 private:
  json reply_;
};

// A valid baseline request. Each check changes one member of a fresh copy.
AiRequest request(std::string provider = "openai", std::string model = "gpt-4o-mini") {
  return AiRequest{.request_id = "req-1",
                   .provider = std::move(provider),
                   .model = std::move(model),
                   .action_kind = "explain",
                   .prompt = "Giải phương trình x + 1 = 2"};
}

std::shared_ptr<ai_cli::CliTools> no_tools() {
  return std::make_shared<ai_cli::CliTools>(ai_cli::CliEnv{.system_dirs = {}});
}

class AiRequestChecks : public ::testing::Test {
 protected:
  // An OpenAI key is stored before each test, so valid requests reach the substitute client.
  void SetUp() override { ASSERT_TRUE(secrets_->set("byok:openai", kKey)); }
  // Builds a context with no peers and a cancel flag that is never set. The consent value is
  // passed straight through.
  Result<AiAnswer> ask(const AiRequest& req, bool consent = true) {
    AiContext ctx{secrets_, client_, no_tools(), Peers{}};
    std::atomic<bool> cancel{false};
    return ask_blocking(consent, ctx, req, cancel);
  }

  std::shared_ptr<platform::MemorySecretStore> secrets_ =
      std::make_shared<platform::MemorySecretStore>();
  // The canned reply has OpenAI's shape with content "ok", so any request that passes the checks
  // answers "ok".
  std::shared_ptr<SubstituteClient> client_ = std::make_shared<SubstituteClient>(
      json{{"choices", {{{"message", {{"content", "ok"}}}}}}});
};

TEST_F(AiRequestChecks, EachMemberWithinItsLimits) {
  std::string viet8000;
  // "ạ" takes 3 bytes in UTF-8, so this prompt is 24,000 bytes but only 8,000 characters. It
  // passes while 8,001 characters fail, which shows the prompt limit counts characters.
  for (int i = 0; i < 8000; ++i) viet8000 += "ạ";
  struct Case {
    const char* what;
    std::function<void(AiRequest&)> change;
    std::optional<ErrorCode> code;
    const char* message;
  } cases[] = {
      {"64-byte id", [](AiRequest& r) { r.request_id = std::string(64, 'i'); }, {}, ""},
      {"65-byte id", [](AiRequest& r) { r.request_id = std::string(65, 'i'); },
       ErrorCode::E_INPUT, "Mã yêu cầu AI không hợp lệ"},
      {"empty id", [](AiRequest& r) { r.request_id = ""; }, ErrorCode::E_INPUT,
       "Mã yêu cầu AI không hợp lệ"},
      {"8000 Vietnamese characters", [&](AiRequest& r) { r.prompt = viet8000; }, {}, ""},
      {"8001 characters", [&](AiRequest& r) { r.prompt = viet8000 + "a"; },
       ErrorCode::E_TOO_LARGE, "Câu hỏi quá dài"},
      {"image of 8,388,608", [](AiRequest& r) { r.image_png_base64 = std::string(8'388'608, 'A'); },
       {}, ""},
      {"image of 8,388,609",
       [](AiRequest& r) { r.image_png_base64 = std::string(8'388'609, 'A'); },
       ErrorCode::E_TOO_LARGE, "Ảnh gửi AI vượt 6 MB"},
      {"gemini-2.5-flash", [](AiRequest& r) { r.model = "gemini-2.5-flash"; }, {}, ""},
      {"models/x:1", [](AiRequest& r) { r.model = "models/x:1"; }, {}, ""},
      {"80-byte model", [](AiRequest& r) { r.model = std::string(80, 'm'); }, {}, ""},
      {"81-byte model", [](AiRequest& r) { r.model = std::string(81, 'm'); }, ErrorCode::E_INPUT,
       "Tên model không hợp lệ"},
      {"-x", [](AiRequest& r) { r.model = "-x"; }, ErrorCode::E_INPUT, "Tên model không hợp lệ"},
      {"a b", [](AiRequest& r) { r.model = "a b"; }, ErrorCode::E_INPUT, "Tên model không hợp lệ"},
      {"non-ASCII", [](AiRequest& r) { r.model = "mô-hình"; }, ErrorCode::E_INPUT,
       "Tên model không hợp lệ"},
      {"@ (allowed for tools only)", [](AiRequest& r) { r.model = "a@b"; }, ErrorCode::E_INPUT,
       "Tên model không hợp lệ"},
      {"unknown provider", [](AiRequest& r) { r.provider = "anthropic"; }, ErrorCode::E_INPUT,
       "Nhà cung cấp AI không được hỗ trợ"},
  };
  for (const auto& c : cases) {
    AiRequest req = request();
    c.change(req);
    auto r = ask(req);
    ASSERT_EQ(r.has_value(), !c.code.has_value()) << c.what;
    if (r) {
      EXPECT_EQ(r->text, "ok") << c.what;
    } else {
      EXPECT_EQ(r.error().code, *c.code) << c.what;
      EXPECT_EQ(r.error().message, c.message) << c.what;
      // No request check failure is retryable.
      EXPECT_FALSE(r.error().retryable) << c.what;
    }
  }
}

// Consent is checked before anything else: a bad model without consent still gets E_CONSENT, and
// the client is never called.
TEST_F(AiRequestChecks, ConsentIsCheckedFirst) {
  AiRequest req = request();
  req.model = "bad model";
  auto r = ask(req, /*consent=*/false);
  EXPECT_EQ(r.error().code, ErrorCode::E_CONSENT);
  EXPECT_EQ(r.error().message, "Bạn cần đồng ý gửi ảnh vùng chọn tới nhà cung cấp AI trước");
  EXPECT_FALSE(r.error().retryable);
  EXPECT_TRUE(client_->calls.empty());
}

TEST_F(AiRequestChecks, AToolWithAnImageIsRefusedBeforeTheKeychain) {
  // Reads from the store are made to fail, yet the result is E_UNSUPPORTED. This shows the image
  // check for the CLI provider happens before the keychain is read.
  secrets_->fail_op("get");
  AiRequest req = request("codex_cli", "default");
  req.image_png_base64 = "iVBORw0KGgo=";
  auto r = ask(req);
  EXPECT_EQ(r.error().code, ErrorCode::E_UNSUPPORTED);
  EXPECT_EQ(r.error().message,
            "Gói đăng ký chưa nhận ảnh vùng chọn; hãy dùng khoá Gemini hoặc OpenAI cho câu hỏi "
            "kèm ảnh");
}

// Stored keys are not trimmed when used. Blanks, a NUL, CR LF or padding make a key count as
// absent, so nothing unfit can go into a header. A removed key is also E_NO_KEY, and a failing
// read gives E_SECRET_STORE. No HTTP call is made in any case.
TEST_F(AiRequestChecks, AStoredKeyThatCannotGoIntoAHeaderIsNoKey) {
  for (std::string stored : {std::string(" \t "), std::string("sk-abc\0def-ghi", 14),
                             std::string("sk-abc\r\nX-Other: 1"), std::string(" sk-padded-key ")}) {
    ASSERT_TRUE(secrets_->set("byok:openai", stored));
    auto r = ask(request());
    EXPECT_EQ(r.error().code, ErrorCode::E_NO_KEY);
    EXPECT_EQ(r.error().message, "Chưa có khoá API cho nhà cung cấp này");
  }
  ASSERT_TRUE(secrets_->remove("byok:openai"));
  EXPECT_EQ(ask(request()).error().code, ErrorCode::E_NO_KEY);
  secrets_->fail_op("get");
  EXPECT_EQ(ask(request()).error().code, ErrorCode::E_SECRET_STORE);
  EXPECT_TRUE(client_->calls.empty());
}

// For Gemini, the URL is the peer base plus "/v1beta/models/", the model and ":generateContent".
// The key travels only in the x-goog-api-key header, not in the URL. The "data:image/png;base64,"
// prefix is stripped so inline_data holds bare base64.
TEST(AiBuildCall, GeminiCarriesTheKeyInItsHeaderAndTheImageWithoutItsHeader) {
  Peers peers{.gemini = "https://gemini.test"};
  AiRequest req = request("gemini", "gemini-2.5-flash");
  req.prompt = "Vẽ \"đồ thị\"\n";
  req.image_png_base64 = "data:image/png;base64,iVBOR";
  auto call = build_call(req, kKey, peers);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->url, "https://gemini.test/v1beta/models/gemini-2.5-flash:generateContent");
  EXPECT_EQ(call->headers, (std::vector<std::pair<std::string, std::string>>{{"x-goog-api-key", kKey}}));
  EXPECT_EQ(call->timeout, 15s);
  EXPECT_EQ(call->body,
            R"({"contents":[{"parts":[{"text":"Vẽ \"đồ thị\"\n"},)"
            R"({"inline_data":{"data":"iVBOR","mime_type":"image/png"}}],"role":"user"}]})");
  // Parsing the body and dumping it again gives the same text, so the body is exactly nlohmann's
  // compact output with sorted keys.
  EXPECT_EQ(json::parse(call->body).dump(), call->body);
}

TEST(AiBuildCall, OpenAiCarriesABearerKeyAndTheImageAsADataUrl) {
  Peers peers{.openai = "https://openai.test"};
  AiRequest req = request();
  auto plain = build_call(req, kKey, peers);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->url, "https://openai.test/v1/chat/completions");
  // OpenAI gets the key as a Bearer token. Without an image, the content holds a single text part.
  EXPECT_EQ(plain->headers[0], (std::pair<std::string, std::string>{"Authorization",
                                                                    std::string("Bearer ") + kKey}));
  EXPECT_EQ(plain->body, R"({"messages":[{"content":[{"text":"Giải phương trình x + 1 = 2",)"
                         R"("type":"text"}],"role":"user"}],"model":"gpt-4o-mini"})");

  // Everything up to the first comma of a data URL is replaced by the PNG base64 prefix, so
  // "data:x,a,b" keeps "a,b". Bare base64 gets the prefix added. Other text is escaped by the JSON
  // encoder, so it parses back unchanged.
  struct Case {
    std::string image, url;
  } cases[] = {
      {"data:image/png;base64,iVBOR", "data:image/png;base64,iVBOR"},
      {"iVBOR", "data:image/png;base64,iVBOR"},
      {"data:x,a,b", "data:image/png;base64,a,b"},
      // Not base64: escaped rather than placed as it is.
      {"data:x,a\"b\\ đ\n", "data:image/png;base64,a\"b\\ đ\n"},
  };
  for (const auto& c : cases) {
    req.image_png_base64 = c.image;
    json body = json::parse(build_call(req, kKey, peers)->body);
    EXPECT_EQ(body["messages"][0]["content"][1]["image_url"]["url"], c.url) << c.image;
  }
  EXPECT_EQ(build_call(request("claude_cli"), kKey, peers).error().message,
            "Nhà cung cấp AI không được hỗ trợ");
}

// HTTP 401, 403 and a 400 carrying "API_KEY_INVALID" all map to a non-retryable E_NO_KEY, and all
// three report status 401. Any other 400, a 429 and a 500 are retryable E_PROVIDER errors that
// keep their own status; 429 has its own message.
TEST(AiMapFailure, EveryFailureHasItsCodeMessageAndDetail) {
  using K = HttpFailure::Kind;
  struct Case {
    HttpFailure failure;
    ErrorCode code;
    bool retryable;
    const char* message;
    std::optional<double> status;
  } cases[] = {
      {{K::timeout}, ErrorCode::E_TIMEOUT, true, "AI không trả lời trong 15 giây", {}},
      {{K::network}, ErrorCode::E_NETWORK, true, "Không kết nối được tới nhà cung cấp AI", {}},
      {{K::status, 401}, ErrorCode::E_NO_KEY, false,
       "Khoá API bị từ chối, hãy kiểm tra lại trong Cài đặt AI", 401},
      {{K::status, 403}, ErrorCode::E_NO_KEY, false,
       "Khoá API bị từ chối, hãy kiểm tra lại trong Cài đặt AI", 401},
      {{K::status, 400, "API_KEY_INVALID"}, ErrorCode::E_NO_KEY, false,
       "Khoá API bị từ chối, hãy kiểm tra lại trong Cài đặt AI", 401},
      {{K::status, 400, "OTHER"}, ErrorCode::E_PROVIDER, true, "Nhà cung cấp AI báo lỗi", 400},
      {{K::status, 429}, ErrorCode::E_PROVIDER, true, "Nhà cung cấp AI báo vượt hạn mức", 429},
      {{K::status, 500}, ErrorCode::E_PROVIDER, true, "Nhà cung cấp AI báo lỗi", 500},
      {{K::bad_body}, ErrorCode::E_PROVIDER, true, "Kết quả AI sai định dạng", {}},
  };
  for (const auto& c : cases) {
    AppError e = map_failure(c.failure);
    EXPECT_EQ(e.code, c.code) << c.message;
    EXPECT_EQ(e.retryable, c.retryable) << c.message;
    EXPECT_EQ(e.message, c.message);
    if (c.status) {
      EXPECT_EQ(std::get<double>(e.detail.at("status")), *c.status) << c.message;
    }
  }
  // The timeout detail always reports 15 seconds.
  EXPECT_EQ(std::get<double>(map_failure({K::timeout}).detail.at("timeoutSec")), 15);
}

// For Gemini, the text of every part is joined and non-text parts are skipped. The joined text is
// kept as it is, but text that is only whitespace counts as empty. For OpenAI, the content must be
// a string. Every wrong shape gives the same retryable empty-result error.
TEST(AiParseAnswer, TheAnswerIsFoundWhereEachProviderPutsIt) {
  struct Case {
    const char* provider;
    const char* reply;
    std::optional<std::string> answer;
  } cases[] = {
      {"gemini", R"({"candidates":[{"content":{"parts":[{"text":"a"},{"x":1},{"text":"b"}]}}]})", "ab"},
      {"gemini", R"({"candidates":[{"content":{"parts":[{"text":" x "}]}}]})", " x "},
      {"gemini", R"({"candidates":[{"content":{"parts":[{"x":1}]}}]})", {}},
      {"gemini", R"({"candidates":[{"content":{"parts":[{"text":" \n"}]}}]})", {}},
      {"gemini", R"({"candidates":[]})", {}},
      {"gemini", R"([1,2])", {}},
      {"openai", R"({"choices":[{"message":{"content":"Đáp án"}}]})", "Đáp án"},
      {"openai", R"({"choices":[{"message":{"content":null}}]})", {}},
      {"openai", R"({"choices":[{"message":{"content":["x"]}}]})", {}},
      {"openai", R"("text")", {}},
  };
  for (const auto& c : cases) {
    auto r = parse_answer(c.provider, json::parse(c.reply));
    ASSERT_EQ(r.has_value(), c.answer.has_value()) << c.reply;
    if (r) {
      EXPECT_EQ(*r, *c.answer);
    } else {
      EXPECT_EQ(r.error().code, ErrorCode::E_PROVIDER);
      EXPECT_EQ(r.error().message, "Nhà cung cấp AI trả kết quả rỗng");
      EXPECT_TRUE(r.error().retryable);
    }
  }
}

// add() returns a separate flag for each use of an id. finish() with the older flag leaves the
// newer one registered, so a cancel sets only the newer flag. Once the newer request finishes, the
// id is gone.
TEST(AiCancelRegistry, AReusedIdReachesOnlyTheNewerRequest) {
  CancelRegistry registry;
  EXPECT_FALSE(registry.cancel("r1"));
  CancelFlag older = *registry.add("r1");
  CancelFlag newer = *registry.add("r1");
  // The older request ends first: the newer stays cancellable.
  registry.finish("r1", older);
  EXPECT_TRUE(registry.cancel("r1"));
  EXPECT_TRUE(newer->load());
  EXPECT_FALSE(older->load());
  registry.finish("r1", newer);
  EXPECT_FALSE(registry.cancel("r1"));
  // The serialized form keeps the order code, message, retryable, detail.
  EXPECT_EQ(cancelled_error().to_json(),
            R"({"code":"E_TIMEOUT","message":"Đã huỷ yêu cầu AI","retryable":true,)"
            R"("detail":{"cancelled":true}})");
}

// stop_all returns only after the running worker has seen its flag set, within the 10 s bound.
// After stopping, start() refuses new work.
TEST(AiWorkers, StoppingSetsTheFlagsOfRunningWorkersAndRefusesNewOnes) {
  AiWorkers workers;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> saw_flag{false};
  ASSERT_TRUE(workers.start(flag, [&, flag] {
    while (!flag->load()) std::this_thread::sleep_for(1ms);
    saw_flag = true;
  }));
  workers.stop_all(10s);
  EXPECT_TRUE(saw_flag);
  EXPECT_FALSE(workers.start(std::make_shared<std::atomic<bool>>(false), [] {}));
}

// The production client over real HTTPS, through the whole worker.
class AiProviderCalls : public ::testing::Test {
 protected:
  // Writes the test CA file and stores keys for both providers.
  void SetUp() override {
    ca_.write_cert(tmp_ / "ca.pem");
    ASSERT_TRUE(secrets_->set("byok:openai", kKey));
    ASSERT_TRUE(secrets_->set("byok:gemini", kKey));
  }

  // One request through a client that trusts the test CA, with the call's
  // time limit cut to `limit` where given.
  Result<AiAnswer> ask(const FakeProvider& provider, const std::string& which,
                       std::optional<std::chrono::milliseconds> limit = {}) {
    // Each ask builds a new client that trusts the CA file's current contents.
    auto curl = std::make_shared<CurlHttpClient>(platform::TlsConfig{tmp_ / "ca.pem"});
    std::shared_ptr<const HttpClient> client = curl;
    // When a limit is given, the client is wrapped so each call's time limit becomes that limit.
    if (limit) client = std::make_shared<Shortened>(curl, *limit);
    // Both peers point at the same fake provider, and no tool set is given.
    AiContext ctx{secrets_, client, nullptr,
                  Peers{.openai = provider.base_url(), .gemini = provider.base_url()}};
    std::atomic<bool> cancel{false};
    return ask_blocking(true, ctx, request(which, which == "gemini" ? "gemini-2.5-flash" : "gpt-4o-mini"),
                        cancel);
  }

  // The production client with a shorter time limit per call.
  struct Shortened : HttpClient {
    // Copies the call with only the time limit changed, and passes the cancel flag through.
    Shortened(std::shared_ptr<const HttpClient> inner, std::chrono::milliseconds limit)
        : inner(std::move(inner)), limit(limit) {}
    std::expected<json, HttpFailure> post_json(const HttpCall& call,
                                               const std::atomic<bool>& cancel) const override {
      HttpCall shorter = call;
      shorter.timeout = limit;
      return inner->post_json(shorter, cancel);
    }
    std::shared_ptr<const HttpClient> inner;
    std::chrono::milliseconds limit;
  };

  testing::TempDir tmp_;
  testing::TestCa ca_;
  std::shared_ptr<platform::MemorySecretStore> secrets_ =
      std::make_shared<platform::MemorySecretStore>();
};

TEST_F(AiProviderCalls, EveryReplyBecomesAnAnswerOrItsError) {
  using P = FakeProvider::Play;
  FakeProvider provider(ca_.issue("127.0.0.1"), kKey);
  struct Case {
    const char* provider;
    P play;
    std::optional<std::string> answer;
    ErrorCode code;
    const char* message;
  } cases[] = {
      {"openai", P::answer, FakeProvider::kAnswer, {}, ""},
      {"gemini", P::answer, FakeProvider::kAnswer, {}, ""},
      {"gemini", P::gemini_parts, "ab", {}, ""},
      {"openai", P::blank, {}, ErrorCode::E_PROVIDER, "Nhà cung cấp AI trả kết quả rỗng"},
      {"gemini", P::blank, {}, ErrorCode::E_PROVIDER, "Nhà cung cấp AI trả kết quả rỗng"},
      {"openai", P::status_401, {}, ErrorCode::E_NO_KEY,
       "Khoá API bị từ chối, hãy kiểm tra lại trong Cài đặt AI"},
      {"openai", P::status_403, {}, ErrorCode::E_NO_KEY,
       "Khoá API bị từ chối, hãy kiểm tra lại trong Cài đặt AI"},
      {"gemini", P::key_invalid, {}, ErrorCode::E_NO_KEY,
       "Khoá API bị từ chối, hãy kiểm tra lại trong Cài đặt AI"},
      {"gemini", P::status_429, {}, ErrorCode::E_PROVIDER, "Nhà cung cấp AI báo vượt hạn mức"},
      {"openai", P::status_500, {}, ErrorCode::E_PROVIDER, "Nhà cung cấp AI báo lỗi"},
      {"openai", P::html, {}, ErrorCode::E_PROVIDER, "Kết quả AI sai định dạng"},
      {"gemini", P::oversize, {}, ErrorCode::E_PROVIDER, "Kết quả AI sai định dạng"},
  };
  for (const auto& c : cases) {
    // One provider serves every case; only its behaviour changes between calls.
    provider.play(c.play);
    auto r = ask(provider, c.provider);
    ASSERT_EQ(r.has_value(), c.answer.has_value()) << c.provider << " " << static_cast<int>(c.play);
    if (r) {
      EXPECT_EQ(r->text, *c.answer);
      EXPECT_EQ(r->provider, c.provider);
    } else {
      EXPECT_EQ(r.error().code, c.code) << static_cast<int>(c.play);
      EXPECT_EQ(r.error().message, c.message) << static_cast<int>(c.play);
    }
  }
  // Every call had the shape the real services expect.
  EXPECT_EQ(provider.refusals(), std::vector<std::string>{});
  EXPECT_EQ(provider.seen().size(), std::size(cases));
}

// The limit is cut to 700 ms so the stall ends quickly. The error still reports 15 s because the
// timeout message and detail are fixed. The provider then sees its connection closed.
TEST_F(AiProviderCalls, AStalledReplyEndsAtTheTimeLimit) {
  FakeProvider provider(ca_.issue("127.0.0.1"), kKey);
  provider.play(FakeProvider::Play::stall);
  auto r = ask(provider, "openai", 700ms);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::E_TIMEOUT);
  EXPECT_EQ(r.error().message, "AI không trả lời trong 15 giây");
  EXPECT_EQ(std::get<double>(r.error().detail.at("timeoutSec")), 15);
  EXPECT_TRUE(provider.wait_closed(1, 5s));
}

// A certificate from another CA, or one issued for another host name, fails as E_NETWORK before
// the handler runs.
TEST_F(AiProviderCalls, AnUntrustedOrWrongCertificateIsANetworkFailure) {
  testing::TestCa other("Another CA");
  FakeProvider foreign(other.issue("127.0.0.1"), kKey);
  FakeProvider wrong_host(ca_.issue("provider.example"), kKey);
  for (const FakeProvider* provider : {&foreign, &wrong_host}) {
    auto r = ask(*provider, "openai");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, ErrorCode::E_NETWORK);
    EXPECT_EQ(r.error().message, "Không kết nối được tới nhà cung cấp AI");
    // The request never reached the server's handler: no key was sent.
    EXPECT_TRUE(provider->seen().empty());
  }
}

// Calls share one trust store, yet one built from a CA file that has since
// changed is never used.
TEST_F(AiProviderCalls, TrustFollowsTheCaFileAsItNowReads) {
  testing::TestCa other("Another CA");
  FakeProvider first(ca_.issue("127.0.0.1"), kKey);
  FakeProvider second(other.issue("127.0.0.1"), kKey);
  EXPECT_TRUE(ask(first, "openai"));
  // Rewriting ca.pem with the other CA makes the next call trust the second provider and no longer
  // the first.
  other.write_cert(tmp_ / "ca.pem");
  EXPECT_TRUE(ask(second, "openai"));
  auto r = ask(first, "openai");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::E_NETWORK);
}

}  // namespace
}  // namespace tav::ai
