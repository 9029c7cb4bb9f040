// Feedback against a local HTTPS feedback service: what the body carries
// (and never carries), every reply's outcome, the queue and its retry rules.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/fs.h"
#include "services/feedback.h"
#include "support.h"
#include "support/https_server.h"

namespace tav {
namespace {

using nlohmann::json;
using testing::HttpsServer;

// `n` characters of three bytes each: limits count characters, not bytes.
std::string letters(int n) {
  std::string s;
  // letters(5000) is 15000 bytes, so a limit that counted bytes instead of characters would refuse
  // the 5000-character case that must pass.
  for (int i = 0; i < n; ++i) s += "ệ";
  return s;
}

// What the service answers next: a status and a body; every client id it
// accepted is remembered, and a repeat is answered `idempotent`.
struct Script {
  // Guards both members, because the route handler runs on the server's thread while the tests
  // call answer() and edit `accepted` directly.
  std::mutex mutex;
  std::vector<std::pair<int, std::string>> replies;  // used in order; the last repeats
  // Client ids the service has taken; a reply other than 200 removes the id again, so a later
  // resend of it counts as new.
  std::set<std::string> accepted;
};

class Feedback : public ::testing::Test {
 protected:
  // server_ is built from a certificate that ca_ issues, which works because ca_ is declared
  // before server_ and so is constructed first.
  Feedback() : server_(ca_.issue("127.0.0.1")) {
    // The CA's certificate goes to a file so that endpoint_ can name it as the only trusted root.
    ca_.write_cert(tmp_ / "ca.pem");
    server_.routes().Post("/v1/feedback", [this](const httplib::Request& req,
                                                 httplib::Response& res) {
      std::lock_guard<std::mutex> l(script_.mutex);
      // An empty script answers a plain 200 whose body is generated below.
      auto [status, body] =
          script_.replies.empty() ? std::pair<int, std::string>(200, "") : script_.replies.front();
      // Only the front reply is dropped, and only while more than one is left, so the last one
      // repeats. Example: {200, 429, 200} answers 200, then 429, then 200 for every later request.
      if (script_.replies.size() > 1) script_.replies.erase(script_.replies.begin());
      std::string client = json::parse(req.body).value("client_id", "");
      // insert() reports false when the id was already accepted, which marks the request as a
      // repeat.
      bool repeat = !script_.accepted.insert(client).second;
      if (status == 200 && body.empty())
        body = json{{"id", "fb_" + client.substr(4, 8)}, {"idempotent", repeat}}.dump();
      // Forgetting a failed id keeps `accepted` to what the service really took; the idempotency
      // test adds an id back by hand to model a lost answer.
      if (status != 200) script_.accepted.erase(client);
      res.status = status;
      // The Location points at a host that cannot resolve, so any client that followed the
      // redirect would fail instead of passing.
      if (status == 302) res.set_header("Location", "https://elsewhere.invalid/");
      res.set_content(body, "application/json");
    });
    server_.start();
    // The allowed hosts are a name that never resolves and the test server's host; the mask lists
    // the two names that must never leave the machine.
    endpoint_ = feedback::Endpoint{server_.origin() + "/v1/feedback",
                                   {"feedback.invalid", server_.host()},
                                   {tmp_ / "ca.pem"},
                                   NameMask({"Nguyễn Văn An", "Lê Thị Hoa"})};
  }

  // Replaces the whole script under the lock; call it before the submit or retry that should see
  // these replies.
  void answer(std::vector<std::pair<int, std::string>> replies) {
    std::lock_guard<std::mutex> l(script_.mutex);
    script_.replies = std::move(replies);
  }

  // The category and screen carry spaces, capitals and punctuation so the tests can see them
  // normalized: " Bug " becomes "bug" and " settings/feedback!! " becomes "settingsfeedback".
  feedback::SubmitInput input(std::string message = "Ứng dụng bị treo khi xuất PDF") {
    return {.category = " Bug ", .message = std::move(message), .rating = 4,
            .include_diagnostics = true, .screen = " settings/feedback!! ", .app_mode = "board"};
  }

  Result<feedback::SubmitResult> submit(const feedback::SubmitInput& in) {
    return feedback::submit(queue_, data_, logs_, in, endpoint_, 1'700'000'000'000);
  }

  std::vector<feedback::QueuedItem> queued() { return *queue_.list(); }

  // Declaration order is construction order: tmp_ comes before the paths under it, data_ before
  // queue_, which is built from it, and endpoint_ is only assigned in the constructor body.
  testing::TempDir tmp_;
  testing::TestCa ca_;
  Script script_;
  HttpsServer server_;
  platform::Path data_ = tmp_ / "data";
  platform::Path logs_ = tmp_ / "data" / "logs";
  feedback::Queue queue_{data_};
  feedback::Endpoint endpoint_;
};

TEST_F(Feedback, SentBodyHoldsTheContextAndNoPersonalData) {
  answer({{200, ""}});
  platform::fs().create_dirs(logs_);
  // The log mixes CRLF and LF endings; the recent_logs expected below show the carriage return
  // trimmed and each line kept as one entry.
  platform::write_file_synced(logs_ / "app.log",
                              "{\"cmd\":\"a\"}\r\nold\n" + std::string("x\n") +
                                  "{\"cmd\":\"lesson_save\",\"who\":\"an@truong.edu.vn\"}\n");
  // The message holds a listed name, an e-mail address, a phone number and a home-directory user
  // name, which must reach the service as [name], [email], [phone] and [user].
  auto result = submit(input(
      "Em Nguyễn Văn An (an.nguyen@truong.edu.vn, 0912 345 678) mở /home/colan/x.pdf thì lỗi"));
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->status, "sent");
  EXPECT_FALSE(result->queued);
  EXPECT_FALSE(result->idempotent);
  EXPECT_EQ(result->queue_size, 0u);
  EXPECT_EQ(result->feedback_id, "fb_" + result->client_id.substr(4, 8));
  EXPECT_EQ(result->message, "Đã gửi phản hồi thành công. Cảm ơn bạn đã góp ý cho Tavella!");
  // A client id is the "tvf_" prefix and 32 more characters, 36 in total.
  EXPECT_TRUE(result->client_id.starts_with("tvf_") && result->client_id.size() == 36);

  auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 1u);
  const auto& req = seen[0];
  EXPECT_EQ(req.headers.find("Content-Type")->second, "application/json; charset=utf-8");
  EXPECT_EQ(req.headers.find("User-Agent")->second, "Tavella/2.0.0-beta.2");
  EXPECT_EQ(req.headers.find("Content-Length")->second, std::to_string(req.body.size()));
  // Searching the raw body, not the parsed JSON, also catches a leak inside escaped text or in any
  // other member.
  for (const char* leak : {"Nguyễn", "an.nguyen", "truong.edu.vn", "345 678", "colan"})
    EXPECT_EQ(req.body.find(leak), std::string::npos) << leak;

  json body = json::parse(req.body);
  // nlohmann::json keeps object members in a sorted map, so re-dumping the parsed body yields
  // sorted compact JSON; equality means the client sent exactly that form.
  EXPECT_EQ(body.dump(), req.body) << "members in ascending key order, compact";
  EXPECT_EQ(body["message"],
            "Em [name] ([email], [phone]) mở /home/[user]/x.pdf thì lỗi");
  EXPECT_EQ(body["category"], "bug");
  EXPECT_EQ(body["rating"], 4);
  EXPECT_EQ(body["app_id"], "tavella");
  EXPECT_EQ(body["credit_mode"], "anonymous");
  EXPECT_EQ(body["platform"], "linux");
  EXPECT_EQ(body["context"], (json{{"app_version", "2.0.0-beta.2"}, {"os", "linux"},
                                   {"screen", "settingsfeedback"}, {"mode", "board"}}));
  EXPECT_TRUE(body["device_id"].get<std::string>().starts_with("tvd_"));
  EXPECT_EQ(body["diagnostics"]["release_channel"], "beta");
  EXPECT_EQ(body["diagnostics"]["recent_logs"],
            (json{"{\"cmd\":\"a\"}", "old", "x", "{\"[email]\"}"}))
      << "a line is one word: the whole core holding the address is masked";

  // The device id is made once and kept.
  answer({{200, ""}});
  // A second submit must reuse the device id stored by the first.
  ASSERT_TRUE(submit(input()));
  EXPECT_EQ(json::parse(server_.seen()[1].body)["device_id"], body["device_id"]);
}

TEST_F(Feedback, EveryReplyHasItsOutcome) {
  struct Case {
    int status;
    std::string body;
    bool queued;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {429, "", true, {}, "Gửi quá nhanh (giới hạn tần suất). Đã lưu vào hàng đợi để gửi lại sau."},
      {503, "", true, {}, "Máy chủ phản hồi tạm thời bận (HTTP 503). Đã lưu vào hàng đợi gửi lại."},
      {400, "", false, ErrorCode::E_INPUT, "Máy chủ từ chối định dạng phản hồi (HTTP 400)."},
      {413, "", false, ErrorCode::E_INPUT, "Máy chủ từ chối định dạng phản hồi (HTTP 413)."},
      {403, R"({"error":"app_not_registered"})", false, ErrorCode::E_PROVIDER,
       "Kênh phản hồi Tavella chưa được kích hoạt trên máy chủ (app_not_registered). Bạn có thể "
       "sao chép nội dung để gửi cho đội phát triển."},
      {403, R"({"error":"forbidden"})", false, ErrorCode::E_PROVIDER,
       "Không gửi được phản hồi (HTTP 403)."},
      // A redirect is no acceptance and is not followed.
      {302, "", false, ErrorCode::E_PROVIDER, "Không gửi được phản hồi (HTTP 302)."},
  };
  // Queued cases pile up because nothing clears the queue between cases, so each queued case
  // expects one more entry.
  std::size_t expected_queue = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    answer({{c.status, c.body}});
    auto result = submit(input());
    if (c.queued) {
      // A queued outcome is a success: the result carries the message, which is also stored as the
      // entry's last_error after its first attempt.
      ASSERT_TRUE(result) << result.error().text();
      ++expected_queue;
      EXPECT_EQ(result->status, "queued");
      EXPECT_EQ(result->message, c.message);
      EXPECT_EQ(result->queue_size, expected_queue);
      EXPECT_EQ(queued().back().last_error, c.message);
      EXPECT_EQ(queued().back().attempts, 1u);
    } else {
      // A rejected or failed send is an error and must leave the queue at its earlier size.
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().code, c.code);
      EXPECT_EQ(result.error().message, c.message);
      EXPECT_EQ(queued().size(), expected_queue);
    }
  }
  // Seven cases and seven requests: nothing is retried on the spot and the 302 is not followed.
  EXPECT_EQ(server_.seen().size(), std::size(cases)) << "each send is one request";
}

TEST_F(Feedback, OfflineFeedbackWaitsAndIsSentOnRetry) {
  // With the server stopped, the connection fails and the entry is queued with the offline message
  // and no feedback id.
  server_.stop();
  auto result = submit(input("Gọi cho cô Lê Thị Hoa số 0912345678 nhé"));
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->status, "queued");
  EXPECT_TRUE(result->queued);
  EXPECT_EQ(result->feedback_id, std::nullopt);
  EXPECT_EQ(result->message,
            "Không có kết nối mạng. Phản hồi đã được lưu cục bộ để gửi lại khi có mạng.");
  auto items = queued();
  ASSERT_EQ(items.size(), 1u);
  // Masking happens before queueing, so the stored copy is already free of the name and phone
  // number.
  EXPECT_EQ(items[0].message, "Gọi cho cô [name] số [phone] nhé");
  EXPECT_EQ(items[0].category, "bug");
  EXPECT_EQ(items[0].screen, "settingsfeedback");
  EXPECT_EQ(items[0].created_at_ms, 1'700'000'000'000);
  EXPECT_EQ(items[0].attempts, 1u);
  // The file is the queue, pretty-printed.
  auto text = platform::read_file(data_ / "feedback_queue.json");
  ASSERT_TRUE(text);
  // Two-space indentation with clientId first in each object shows the file is written
  // pretty-printed.
  EXPECT_NE(text->find("\n  {\n    \"clientId\": "), std::string::npos) << *text;

  server_.start();
  answer({{200, ""}});
  auto retried = queue_.retry(logs_, endpoint_);
  ASSERT_TRUE(retried) << retried.error().text();
  EXPECT_EQ(retried->sent, 1);
  EXPECT_EQ(retried->remaining, 0);
  EXPECT_TRUE(retried->errors.empty());
  // Sending the last entry removes the queue file rather than leaving an empty array.
  EXPECT_FALSE(platform::exists(data_ / "feedback_queue.json"));
  EXPECT_EQ(json::parse(server_.seen().back().body)["client_id"], result->client_id);
}

TEST_F(Feedback, ResendOfAnEntryTheServiceAlreadyHasIsIdempotent) {
  // The service takes the first copy but its answer is lost in a 502.
  answer({{502, ""}});
  auto result = submit(input());
  ASSERT_TRUE(result && result->queued);
  {
    std::lock_guard<std::mutex> l(script_.mutex);
    // Marks the id as taken, as if the 502 hid a stored copy; the retry's 200 then reports
    // idempotent and still counts as sent.
    script_.accepted.insert(result->client_id);
  }
  answer({{200, ""}});
  auto retried = queue_.retry(logs_, endpoint_);
  ASSERT_TRUE(retried);
  EXPECT_EQ(retried->sent, 1);
  auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(json::parse(seen[0].body)["client_id"], json::parse(seen[1].body)["client_id"]);
}

TEST_F(Feedback, RateLimitEndsARetryRunAndLeavesTheRestUntried) {
  server_.stop();
  // All three go to a stopped server, so they are queued without reaching it and seen() later
  // holds only the retry's requests.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(submit(input()));
  server_.start();
  // The first entry is sent, the 429 ends the run at the second, and the third is never tried.
  answer({{200, ""}, {429, ""}, {200, ""}});
  auto retried = queue_.retry(logs_, endpoint_);
  ASSERT_TRUE(retried);
  EXPECT_EQ(retried->sent, 1);
  EXPECT_EQ(retried->remaining, 2);
  ASSERT_EQ(retried->errors.size(), 1u);
  auto items = queued();
  ASSERT_EQ(items.size(), 2u);
  // The entry that met the 429 now has 2 attempts (the submit plus this retry); the untried one
  // keeps 1.
  EXPECT_EQ(items[0].attempts, 2u);
  EXPECT_EQ(items[1].attempts, 1u) << "not tried after the rate limit";
  EXPECT_EQ(server_.seen().size(), 2u);
}

TEST_F(Feedback, AnEntryIsSentAtMostTenTimes) {
  answer({{503, ""}});
  ASSERT_TRUE(submit(input()));
  // The submit is attempt 1 and nine retries make attempts 2 to 10; after the tenth failed send
  // the entry is dropped, so remaining is 0 only on retry 9.
  for (int retry = 1; retry <= 9; ++retry) {
    auto retried = queue_.retry(logs_, endpoint_);
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->remaining, retry < 9 ? 1 : 0) << "retry " << retry;
  }
  EXPECT_EQ(server_.seen().size(), 10u);
  auto empty = queue_.retry(logs_, endpoint_);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->sent + empty->remaining, 0);
  EXPECT_EQ(server_.seen().size(), 10u) << "an empty queue contacts nobody";
}

TEST_F(Feedback, RejectedAndFailedRetriesFollowTheirRows) {
  answer({{503, ""}});
  ASSERT_TRUE(submit(input()));
  ASSERT_TRUE(submit(input()));
  // The 302 repeats as the last reply, so the second entry gets a 302.
  answer({{400, ""}, {302, ""}});
  auto retried = queue_.retry(logs_, endpoint_);
  ASSERT_TRUE(retried);
  EXPECT_EQ(retried->errors, (std::vector<std::string>{
                                 "Máy chủ từ chối định dạng phản hồi (HTTP 400).",
                                 "Không gửi được phản hồi (HTTP 302)."}));
  auto items = queued();
  // The 400 rejection drops the first entry; the 302 is a failure, so the second stays with its
  // attempt count raised and its last_error set.
  ASSERT_EQ(items.size(), 1u) << "a rejected entry is dropped, a failed one kept";
  EXPECT_EQ(items[0].attempts, 2u);
  EXPECT_EQ(items[0].last_error, "Không gửi được phản hồi (HTTP 302).");
}

TEST_F(Feedback, InputIsCheckedBeforeAnythingIsSent) {
  struct Case {
    feedback::SubmitInput in;
    std::string message;
  } cases[] = {
      {{.category = "Feature", .message = "đủ mười ký tự rồi"}, "Loại góp ý không hợp lệ"},
      {{.category = "ux", .message = "  ôn tập ba  "}, "Nội dung góp ý cần ít nhất 10 ký tự"},
      {{.category = "ux", .message = letters(5001)}, "Nội dung góp ý tối đa 5000 ký tự"},
      {{.category = "other", .message = "mười ký tự đủ", .rating = 0},
       "Đánh giá sao chỉ nhận giá trị từ 1 đến 5"},
      {{.category = "other", .message = "mười ký tự đủ", .rating = 6},
       "Đánh giá sao chỉ nhận giá trị từ 1 đến 5"},
  };
  for (const Case& c : cases) {
    auto result = submit(c.in);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().code, ErrorCode::E_INPUT);
    EXPECT_EQ(result.error().message, c.message);
  }
  answer({{200, ""}});
  // This is the only submit in the test that reaches the server.
  EXPECT_TRUE(submit({.category = "ux", .message = letters(5000)})) << "5000 characters pass";

  // Refused before any request: a host that only begins with the allowed address, plain http, and
  // an https URL with no path.
  for (std::string url : {std::string("https://127.0.0.1.evil/v1/feedback"), "http://" + server_.host() + "/",
                          "https://" + server_.host()}) {
    endpoint_.url = url;
    auto result = submit(input());
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error().message, "Địa chỉ máy chủ phản hồi không nằm trong danh sách tin cậy");
  }
  // Only the 5000-character submit was sent; every refused input and URL stayed local.
  EXPECT_EQ(server_.seen().size(), 1u);
}

TEST_F(Feedback, QueueKeepsTheNewestTwentyAndRefusesWhenItsLockIsPoisoned) {
  // The queue holds at most 20, so the size reported is min(i + 1, 20) and the 21st enqueue pushes
  // out the oldest entry, "tvf_0".
  for (int i = 0; i < 21; ++i) {
    feedback::QueuedItem item{.client_id = "tvf_" + std::to_string(i), .category = "bug",
                              .message = "m", .created_at_ms = i, .attempts = 1};
    auto size = queue_.enqueue(item);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, std::min(i + 1, 20));
  }
  auto items = queued();
  EXPECT_EQ(items.front().client_id, "tvf_1");
  EXPECT_EQ(items.back().client_id, "tvf_20");
  // The same client id replaces its entry in place.
  feedback::QueuedItem again{.client_id = "tvf_5", .category = "ux", .message = "m2", .attempts = 3};
  EXPECT_EQ(*queue_.enqueue(again), 20u);
  // With "tvf_0" gone, "tvf_5" sits at index 4, and replacing it leaves it there.
  EXPECT_EQ(queued()[4].category, "ux");

  // A damaged file reads as an empty queue.
  platform::write_atomic(data_ / "feedback_queue.json", "[{\"clientId\": 1}]");
  EXPECT_TRUE(queued().empty());

  // Once the lock is poisoned, clear and enqueue report E_BUSY.
  queue_.poison_for_testing();
  auto cleared = queue_.clear();
  auto enqueued = queue_.enqueue(again);
  for (const AppError& e : {cleared.error(), enqueued.error()}) {
    EXPECT_EQ(e.code, ErrorCode::E_BUSY);
    EXPECT_EQ(e.message, "Hàng đợi phản hồi đang bận");
  }
  EXPECT_TRUE(queue_.list()) << "listing takes no lock";
}

TEST_F(Feedback, AFailedQueueWriteLeavesTheOldOrTheNewQueue) {
  feedback::QueuedItem first{.client_id = "tvf_old", .category = "bug", .message = "m",
                             .attempts = 1};
  feedback::QueuedItem second{.client_id = "tvf_new", .category = "bug", .message = "m",
                              .attempts = 1};
  for (testing::FsOp op : {testing::FsOp::open, testing::FsOp::write, testing::FsOp::sync,
                           testing::FsOp::close, testing::FsOp::rename}) {
    SCOPED_TRACE(static_cast<int>(op));
    ASSERT_TRUE(queue_.clear());
    ASSERT_TRUE(queue_.enqueue(first));
    testing::FaultFs faults;
    Result<std::size_t> enqueued = 0u;
    {
      // The faulty filesystem is installed only inside this block, so queued() below reads through
      // the real one.
      platform::ScopedFs scoped(faults);
      // Makes the chosen operation fail with EIO.
      faults.fail_at(op, 1, EIO);
      enqueued = queue_.enqueue(second);
    }
    std::vector<std::string> ids;
    // A failure that comes after the data is already in place may still be reported, so the check
    // pairs the outcome with the result rather than fixing one outcome per step.
    for (const auto& item : queued()) ids.push_back(item.client_id);
    // A reported failure leaves the old queue; a write that went through, the new one.
    if (!enqueued) EXPECT_EQ(ids, (std::vector<std::string>{"tvf_old"}));
    else EXPECT_EQ(ids, (std::vector<std::string>{"tvf_old", "tvf_new"}));
  }
}

}  // namespace
}  // namespace tav
