// Feedback queued while the core is killed with SIGKILL at random moments:
// after each restart every submission answered "queued" is in the queue,
// and the queue file always reads as a whole array.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "support.h"
#include "support/test_server.h"

namespace tav {
namespace {

using nlohmann::json;

TEST(FeedbackQueue, SurvivesSigkillAtAnyMoment) {
  testing::TempDir home;
  // Nothing listens on port 1: every send finds no connection and queues.
  const std::vector<std::string> args = {"--feedback-url", "https://127.0.0.1:1/v1/feedback",
                                         "--feedback-hosts", "127.0.0.1:1,feedback.invalid"};
  const std::string input =
      R"({"input":{"category":"bug","message":"Em Nguyễn Văn An không mở được sổ","rating":null,)"
      R"("includeDiagnostics":true,"screen":"settings","appMode":null}})";
  std::mt19937 random(7);
  std::set<std::string> acknowledged;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    testing::TestServer server(args, home.path());
    auto listed = server.call("feedback_queue_list");
    ASSERT_EQ(listed.status, 200);
    json queue = json::parse(listed.body);
    ASSERT_TRUE(queue.is_array());
    std::set<std::string> found;
    for (const json& item : queue) found.insert(item["clientId"].get<std::string>());
    for (const std::string& id : acknowledged) EXPECT_TRUE(found.contains(id)) << id << " was lost";
    ASSERT_EQ(server.call("feedback_queue_clear").status, 200);
    acknowledged.clear();

    std::atomic<bool> stop{false};
    std::mutex mutex;
    // Fewer sends than the queue keeps, so none is pushed out.
    std::thread sender([&] {
      for (int sent = 0; !stop && sent < 15; ++sent) {
        auto reply = server.call("feedback_submit", input);
        if (reply.status != 200) continue;
        json result = json::parse(reply.body, nullptr, false);
        if (result.is_object() && result.value("status", "") == "queued") {
          std::lock_guard<std::mutex> l(mutex);
          acknowledged.insert(result["clientId"].get<std::string>());
        }
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 250));
    ::kill(server.pid(), SIGKILL);
    stop = true;
    sender.join();
  }
}

}  // namespace
}  // namespace tav
