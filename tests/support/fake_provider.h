// A stand-in for the two AI providers on 127.0.0.1 over real HTTPS: Gemini's
// generate-content and OpenAI's chat-completions protocols. It checks each
// call's method, path, headers and body shape the way the real services
// expect them (a call that differs is answered 400 and noted), and answers
// with bodies shaped like theirs, or with the failure chosen by `play`.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_ca.h"

namespace tav::testing {

class FakeProvider {
 public:
  enum class Play {
    answer,         // "Đáp án: 42"
    gemini_parts,   // Gemini parts [{"text":"a"},{"x":1},{"text":"b"}]
    blank,          // an answer of white space
    status_401,
    status_403,
    key_invalid,    // Gemini's 400 with reason API_KEY_INVALID
    status_429,
    status_500,
    html,           // 200 with an HTML page
    oversize,       // 200 with 9 MiB of JSON
    stall,          // 200 headers, then a space every 10 ms, never ending
    slow,           // the answer after `delay`
  };

  // The text of Play::answer.
  static constexpr const char* kAnswer = "Đáp án: 42";

  // Serves with `cert`, taking calls that carry `key`.
  FakeProvider(const ServerCert& cert, std::string key);
  ~FakeProvider();
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  std::string base_url() const;  // https://127.0.0.1:<port>
  void play(Play p, std::chrono::milliseconds delay = {});
  // Answers the next accepted calls with these texts, in order, before `play` applies again.
  void queue(std::string text);

  struct Seen {
    std::string method, target, body;
    httplib::Headers headers;
  };
  // Every call that reached the provider, in order of arrival.
  std::vector<Seen> seen() const;
  // Why calls were refused with 400.
  std::vector<std::string> refusals() const;
  // Waits until `n` stalled replies are running, or until `n` stalled replies
  // have seen their client close the connection; false after `limit`.
  bool wait_stalling(int n, std::chrono::milliseconds limit);
  bool wait_closed(int n, std::chrono::milliseconds limit);

 private:
  void handle(const httplib::Request& req, httplib::Response& res, bool gemini);
  void stall(httplib::Response& res);
  bool wait_until(std::chrono::milliseconds limit, const std::function<bool()>& done);

  std::string key_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Play play_ = Play::answer;                 // guarded by mutex_
  std::deque<std::string> queued_;           // guarded by mutex_
  std::chrono::milliseconds delay_{};        // guarded by mutex_
  std::vector<Seen> seen_;                   // guarded by mutex_
  std::vector<std::string> refusals_;        // guarded by mutex_
  int stalling_ = 0, closed_ = 0;            // guarded by mutex_
  std::atomic<bool> stopping_{false};
};

}  // namespace tav::testing
