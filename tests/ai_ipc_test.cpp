// AI commands over /ipc on the test executable, with the real keychain (a
// private Secret Service) and a fake provider over HTTPS: consent and
// counting, cancel, many waiting questions at once, the real time limit,
// and that neither key nor prompt is left anywhere.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "support.h"
#include "support/fake_provider.h"
#include "support/keyring_session.h"
#include "support/test_ca.h"
#include "support/test_server.h"

namespace tav {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeProvider;
using Clock = std::chrono::steady_clock;

constexpr const char* kKey = "sk-leak-check-SECRET-4242";
constexpr const char* kPrompt = "ĐỀ-BÀI-7731: giải x + 1 = 2";

// An address where nothing listens.
std::string dead_base() {
  // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads that port
  // back. Closing the socket then leaves the port with no listener, so the server's Gemini calls
  // to this address fail at connect time (E_NETWORK in the last test).
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

// Builds the ai_ask arguments as one "req" object with the fixed prompt and a JSON null image.
// Tests parse this result and then erase or retype single members to exercise argument decoding.
std::string ask_args(const std::string& id, const std::string& provider = "openai",
                     const std::string& model = "gpt-4o-mini") {
  return json{{"req",
               {{"requestId", id}, {"provider", provider}, {"model", model},
                {"actionKind", "explain"}, {"prompt", kPrompt}, {"imagePngBase64", nullptr}}}}
      .dump();
}

// The fake provider uses a certificate issued by the test CA, and the server trusts that CA's file
// through --extra-ca.
class AiIpc : public ::testing::Test {
 protected:
  // The CA file, keyring session and fake provider must all exist before the server starts,
  // because its arguments name the provider's base URL and the CA path. OpenAI is pointed at the
  // fake provider and Gemini at dead_base(). HOME is moved to a scratch directory.
  void SetUp() override {
    ca_.write_cert(tmp_ / "ca.pem");
    std::filesystem::create_directories(tmp_ / "home");
    keyring_.emplace(tmp_ / "keyring");
    provider_.emplace(ca_.issue("127.0.0.1"), kKey);
    server_.emplace(std::vector<std::string>{"--openai-base", provider_->base_url(),
                                             "--gemini-base", dead_base(), "--extra-ca",
                                             (tmp_ / "ca.pem").string()},
                    tmp_ / "data", std::vector<std::string>{"HOME=" + (tmp_ / "home").string()});
  }

  struct Reply {
    int status;
    json body;
    std::string text;
  };
  // Every raw reply body is kept in replies_ so the last test can search them all for the key.
  // Parsing uses allow_exceptions=false, so a non-JSON body gives a discarded value instead of
  // throwing, and text still holds the raw body.
  Reply call(const std::string& command, const std::string& args = "{}") {
    auto r = server_->call(command, args);
    replies_.push_back(r.body);
    return {r.status, json::parse(r.body, nullptr, false), r.body};
  }
  void ready() {
    ASSERT_EQ(call("ai_consent_set", R"({"granted":true})").body, true);
    // The key is sent with a leading blank and a trailing newline. The reply must still mask it as
    // "****4242", which shows the server trims the key before storing and masking it.
    Reply key = call("ai_key_set", json{{"provider", "openai"}, {"key", std::string(" ") + kKey + "\n"}}.dump());
    ASSERT_EQ(key.status, 200) << key.text;
    ASSERT_EQ(key.body["masked"], "****4242");
    // A Gemini key is stored too, so Gemini asks get past the key check and fail on the dead
    // address rather than with E_NO_KEY.
    ASSERT_EQ(call("ai_key_set", json{{"provider", "gemini"}, {"key", kKey}}.dump()).status, 200);
  }
  std::int64_t used_today() { return call("ai_quota_status").body["usedToday"].get<std::int64_t>(); }

  testing::TempDir tmp_;
  testing::TestCa ca_;
  // These are optional so SetUp can build them in the order the server needs. It also lets a test
  // stop the server with server_.reset() before reading its files; members are destroyed in
  // reverse order, so the server goes before the provider and keyring.
  std::optional<testing::KeyringSession> keyring_;
  std::optional<FakeProvider> provider_;
  std::optional<testing::TestServer> server_;
  std::vector<std::string> replies_;
};

TEST_F(AiIpc, WithoutConsentNothingIsCountedAndABadRequestCountsOne) {
  Reply refused = call("ai_ask", ask_args("r1"));
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body["code"], "E_CONSENT");
  // A consent refusal is not counted, so the count stays 0.
  EXPECT_EQ(used_today(), 0);

  ready();
  // After consent, a request with an invalid model is counted even though it fails, so usedToday
  // becomes 1.
  Reply bad_model = call("ai_ask", ask_args("r2", "openai", "bad model"));
  EXPECT_EQ(bad_model.body["code"], "E_INPUT");
  EXPECT_EQ(bad_model.body["message"], "Tên model không hợp lệ");
  EXPECT_EQ(used_today(), 1);

  // Members of req are decoded like arguments, before anything is counted.
  json missing = json::parse(ask_args("r3"));
  // A missing or mistyped member of req fails decoding with status 400, and the error text names
  // the path such as "req.prompt". The count stays 1, so decoding happens before counting.
  missing["req"].erase("prompt");
  Reply undecoded = call("ai_ask", missing.dump());
  EXPECT_EQ(undecoded.status, 400);
  EXPECT_NE(undecoded.text.find("req.prompt"), std::string::npos) << undecoded.text;
  json mistyped = json::parse(ask_args("r4"));
  mistyped["req"]["imagePngBase64"] = 5;
  EXPECT_NE(call("ai_ask", mistyped.dump()).text.find("req.imagePngBase64"), std::string::npos);
  EXPECT_EQ(used_today(), 1);

  // A good ask is counted, giving 2: one for the bad model and one for this request.
  Reply answer = call("ai_ask", ask_args("r5"));
  ASSERT_EQ(answer.status, 200) << answer.text;
  EXPECT_EQ(answer.body["text"], FakeProvider::kAnswer);
  EXPECT_EQ(answer.body["provider"], "openai");
  EXPECT_EQ(answer.body["model"], "gpt-4o-mini");
  EXPECT_TRUE(answer.body["latencyMs"].is_number_unsigned());
  EXPECT_EQ(used_today(), 2);
}

TEST_F(AiIpc, CancelEndsTheQuestionAndDropsTheProvidersConnection) {
  ready();
  // Cancelling an id with no request in flight returns false.
  EXPECT_EQ(call("ai_cancel", R"({"requestId":"nobody"})").body, false);
  provider_->play(FakeProvider::Play::stall);
  // The ask blocks while the provider stalls, so it runs on another thread and the cancel is sent
  // from this one.
  auto asking = std::async(std::launch::async, [&] { return server_->call("ai_ask", ask_args("c1")); });
  // This waits until the provider holds the stalled call, so the cancel reaches a request that is
  // really in flight.
  ASSERT_TRUE(provider_->wait_stalling(1, 10s));
  auto cancelled_at = Clock::now();
  EXPECT_EQ(call("ai_cancel", R"({"requestId":"c1"})").body, true);
  auto reply = asking.get();
  // Well before any time limit: the cancel ended it, not the provider.
  EXPECT_LT(Clock::now() - cancelled_at, 2s);
  json body = json::parse(reply.body);
  // A cancel is reported as a retryable E_TIMEOUT, told apart from a real timeout by
  // detail.cancelled.
  EXPECT_EQ(body, json::parse(R"({"code":"E_TIMEOUT","message":"Đã huỷ yêu cầu AI",)"
                              R"("retryable":true,"detail":{"cancelled":true}})"));
  EXPECT_TRUE(provider_->wait_closed(1, 2s));
  // Once the ask has finished, its id is gone from the cancel registry, so a second cancel returns
  // false.
  EXPECT_EQ(call("ai_cancel", R"({"requestId":"c1"})").body, false);
}

TEST_F(AiIpc, TwelveWaitingQuestionsLeaveTheServerAnsweringAndTheThirteenthIsRefused) {
  ready();
  provider_->play(FakeProvider::Play::stall);
  std::vector<std::future<testing::TestServer::Reply>> asks;
  for (int i = 0; i < 12; ++i)
    asks.push_back(std::async(std::launch::async, [&, i] {
      return server_->call("ai_ask", ask_args("w" + std::to_string(i)));
    }));
  // All twelve asks must be stalled at the provider before the other checks run.
  ASSERT_TRUE(provider_->wait_stalling(12, 30s));

  // Answered while every question waits (the client gives up after 5 s).
  httplib::Client quick("127.0.0.1", server_->port());
  quick.set_read_timeout(5s);
  httplib::Headers token{{"x-tavella-token", server_->token()}};
  auto list = quick.Post("/ipc/library_list", token, R"({"folderId":null,"all":true})",
                         "application/json");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);

  // With twelve asks in flight, a thirteenth is refused with E_QUOTA and reason rate_limit.
  Reply thirteenth = call("ai_ask", ask_args("w12"));
  EXPECT_EQ(thirteenth.body["code"], "E_QUOTA");
  EXPECT_EQ(thirteenth.body["detail"]["reason"], "rate_limit");

  for (int i = 0; i < 12; ++i) {
    auto cancel = quick.Post("/ipc/ai_cancel", token,
                             json{{"requestId", "w" + std::to_string(i)}}.dump(), "application/json");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->body, "true");
  }
  // Each of the twelve asks ends as cancelled, not with an answer or a timeout.
  for (auto& a : asks) EXPECT_EQ(json::parse(a.get().body)["detail"]["cancelled"], true);
  EXPECT_TRUE(provider_->wait_closed(12, 5s));
}

// Every byte of every file under `dir`.
std::string all_bytes(const std::filesystem::path& dir) {
  std::string bytes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.append(std::istreambuf_iterator<char>(in), {});
    }
  return bytes;
}

TEST_F(AiIpc, TheTimeLimitAndNoKeyOrPromptLeftInFilesOrReplies) {
  ready();
  using P = FakeProvider::Play;
  // One answer, one 401 from the provider (E_NO_KEY), and one Gemini call to the dead address
  // (E_NETWORK). This produces both success and error paths in the log.
  provider_->play(P::answer);
  EXPECT_EQ(call("ai_ask", ask_args("l1")).status, 200);
  provider_->play(P::status_401);
  EXPECT_EQ(call("ai_ask", ask_args("l2")).body["code"], "E_NO_KEY");
  Reply network = call("ai_ask", ask_args("l3", "gemini", "gemini-2.5-flash"));
  EXPECT_EQ(network.body["code"], "E_NETWORK");

  // The provider's own time limit, 15 s.
  provider_->play(P::stall);
  Reply timeout = call("ai_ask", ask_args("l4"));
  EXPECT_EQ(timeout.body, json::parse(R"({"code":"E_TIMEOUT","message":"AI không trả lời trong 15 giây",)"
                                      R"("retryable":true,"detail":{"timeoutSec":15.0}})"));

  auto asking = std::async(std::launch::async, [&] { return server_->call("ai_ask", ask_args("l5")); });
  // Waiting for 2 stalled calls counts l4's earlier stall as the first, so this waits for l5 to
  // reach the provider.
  ASSERT_TRUE(provider_->wait_stalling(2, 10s));
  call("ai_cancel", R"({"requestId":"l5"})");
  // This reply came through server_->call directly rather than through call(), so it is added to
  // replies_ by hand.
  replies_.push_back(asking.get().body);
  call("ai_key_status", R"({"provider":"openai"})");
  call("ai_quota_status");
  server_.reset();  // stopped: everything it holds is written out

  std::string files = all_bytes(tmp_ / "data");
  // Finding "ai_ask" proves the log was written and read. Without it, the absence checks below
  // would pass on empty files.
  EXPECT_NE(files.find("ai_ask"), std::string::npos);  // the log was written and scanned
  EXPECT_EQ(files.find(kKey), std::string::npos);
  EXPECT_EQ(files.find("ĐỀ-BÀI-7731"), std::string::npos);
  // Every reply is searched, including errors, key status and quota status.
  for (const std::string& reply : replies_) EXPECT_EQ(reply.find(kKey), std::string::npos) << reply;
}

}  // namespace
}  // namespace tav
