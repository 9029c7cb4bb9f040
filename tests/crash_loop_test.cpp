// Saves random lessons through the HTTP transport of a real `tavella --serve`
// while killing it with SIGKILL at random moments, restarting it each time.
// After every restart each lesson opens as one of the last two documents
// whose save was acknowledged or in flight (counting what the lesson was
// found to hold at the previous restart as acknowledged), and the index lists
// every lesson directory on disk. CRASH_LOOP_KILLS sets the number of kills
// (bench/crash_loop.sh runs 10,000); the summary line gives the saves
// acknowledged, the kills that landed during a save, the saves lost and the
// slowest recovery at start-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "lesson_docs.h"

extern char** environ;

namespace fs = std::filesystem;
using tav::migrate::Json;

namespace {

int kill_count() {
  const char* set = std::getenv("CRASH_LOOP_KILLS");
  return set ? std::atoi(set) : 200;
}
const std::vector<std::string> kLessons = {"les_crash_a", "les_crash_b", "les_crash_c"};

// Killed at scope end if still running, so that a failed check leaves no server behind.
struct Server {
  pid_t pid = -1;
  int port = 0;
  std::string token;
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Stops the server with `sig`; it must end by that signal (SIGKILL) or
  // exit cleanly (SIGTERM), not die of a fault of its own meanwhile.
  void stop(int sig) {
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    if (sig == SIGKILL)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << describe(status);
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
  }
  static std::string describe(int status) {
    if (WIFSIGNALED(status)) return std::string("the server died of ") + strsignal(WTERMSIG(status));
    return "the server exited with " + std::to_string(WEXITSTATUS(status));
  }
};

// Starts the server and reads its address line.
void start(const fs::path& xdg, Server& s) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    if (!v.starts_with("XDG_DATA_HOME=") && !v.starts_with("DISPLAY=") && !v.starts_with("WAYLAND_DISPLAY="))
      env_text.emplace_back(v);
  }
  env_text.push_back("XDG_DATA_HOME=" + xdg.string());
  std::vector<char*> env;
  for (auto& s : env_text) env.push_back(s.data());
  env.push_back(nullptr);

  int out[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string bin = TAVELLA_BIN;
  char* argv[] = {bin.data(), const_cast<char*>("--serve"), nullptr};
  EXPECT_EQ(posix_spawn(&s.pid, bin.c_str(), &actions, nullptr, argv, env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  std::string line;
  char c;
  pollfd p{out[0], POLLIN, 0};
  // A loaded machine may take a while; a start-up that hangs fails.
  while (line.find('\n') == std::string::npos && poll(&p, 1, 60'000) > 0 && read(out[0], &c, 1) == 1) line += c;
  close(out[0]);
  // "Tavella: http://127.0.0.1:PORT/#k=TOKEN"
  auto colon = line.rfind(':');
  auto hash = line.find("/#k=");
  if (hash == std::string::npos) {
    bool gone = waitpid(s.pid, nullptr, WNOHANG) == s.pid;
    if (gone) s.pid = -1;
    ADD_FAILURE() << "no address within 60 s, the server " << (gone ? "gone" : "still running")
                  << "; it printed: " << line;
    return;
  }
  s.port = std::stoi(line.substr(colon + 1, hash - colon - 1));
  s.token = line.substr(hash + 4, line.find('\n') - hash - 4);
}

httplib::Result post(httplib::Client& client, const Server& s, const std::string& cmd, const Json& args) {
  return client.Post(("/ipc/" + cmd).c_str(), {{"x-tavella-token", s.token}}, args.dump(), "application/json");
}

std::string random_doc(const std::string& id, std::mt19937& rng, int serial) {
  std::uniform_int_distribution<int> strokes(0, 400);
  Json page{{"id", "pg_1"}, {"strokes", Json::array()}};
  int n = strokes(rng);
  for (int i = 0; i < n; ++i)
    page["strokes"].push_back({{"id", "st_" + std::to_string(i)}, {"points", Json::array({i, serial, 0.5})}});
  Json doc{{"schemaVersion", 2}, {"id", id}, {"title", "v" + std::to_string(serial)}, {"pages", {page}}};
  return tav::storage::serialize(doc);
}

}  // namespace

TEST(CrashLoop, KilledSavesNeverLoseTheLastTwoDocuments) {
  TempDir xdg;
  fs::path lessons_dir = xdg.path() / "app.tavella.Tavella" / "lessons";
  std::mt19937 rng(12345);
  std::map<std::string, std::vector<std::string>> sent;  // acknowledged or in flight, in order
  std::mutex sent_mutex;
  int serial = 0, acknowledged = 0, killed_saving = 0, lost = 0;
  const int kKills = kill_count();
  std::chrono::steady_clock::duration slowest_recovery{};

  for (int kill_no = 0; kill_no <= kKills; ++kill_no) {
    Server s;
    auto spawned = std::chrono::steady_clock::now();
    start(xdg.path(), s);
    ASSERT_GT(s.port, 0) << "restart " << kill_no;
    httplib::Client client("127.0.0.1", s.port);
    client.set_read_timeout(10, 0);

    // Every lesson opens as one of its last two documents.
    for (const std::string& id : kLessons) {
      auto& history = sent[id];
      auto res = post(client, s, "lesson_open", {{"id", id}});
      ASSERT_TRUE(res) << "restart " << kill_no;
      if (history.empty()) continue;
      if (res->status != 200) {
        // Only a first save still in flight may have left nothing behind.
        EXPECT_EQ(history.size(), 1u) << res->body;
        EXPECT_NE(res->body.find("E_NOT_FOUND"), std::string::npos) << res->body;
        history.clear();
        continue;
      }
      std::string json = Json::parse(res->body)["json"];
      bool last_two = json == history.back() || (history.size() >= 2 && json == history[history.size() - 2]);
      EXPECT_TRUE(last_two) << "restart " << kill_no << ", lesson " << id << ": opened "
                            << Json::parse(json)["title"];
      lost += last_two ? 0 : 1;
      // What the lesson holds is now known; a document that was in flight and
      // did not arrive is no longer a candidate.
      history = {json};
    }
    // Recovered: every lesson has opened.
    slowest_recovery = std::max(slowest_recovery, std::chrono::steady_clock::now() - spawned);
    // The index lists every lesson on disk. A directory a killed first save
    // left without any document holds no lesson: it must not open either.
    auto listed = post(client, s, "library_list", {{"all", true}, {"folderId", nullptr}});
    ASSERT_TRUE(listed && listed->status == 200);
    std::set<std::string> ids;
    for (const Json& meta : Json::parse(listed->body)) ids.insert(meta["id"]);
    if (fs::exists(lessons_dir)) {
      for (auto& e : fs::directory_iterator(lessons_dir)) {
        std::string id = e.path().filename();
        if (ids.count(id)) continue;
        auto res = post(client, s, "lesson_open", {{"id", id}});
        ASSERT_TRUE(res);
        EXPECT_NE(res->body.find("E_NOT_FOUND"), std::string::npos) << "restart " << kill_no << ": " << id
                                                                   << " is on disk, not listed: " << res->body;
      }
    }
    if (kill_no == kKills) {
      s.stop(SIGTERM);
      break;
    }

    // Save random documents until the server is killed: once this round has
    // had a few saves acknowledged (none to two), at a random moment within
    // the length of the last save, so that on a machine of any speed the kill
    // lands inside a save most of the time and now and then between saves.
    std::atomic<bool> stop{false};
    int round_acknowledged = 0;
    bool saving = false;
    std::chrono::microseconds save_time{0};  // of the last acknowledged save
    std::condition_variable progress;
    std::thread saver([&] {
      httplib::Client c("127.0.0.1", s.port);
      std::mt19937 local(serial);
      while (!stop) {
        const std::string& id = kLessons[local() % kLessons.size()];
        std::string doc;
        {
          std::lock_guard<std::mutex> l(sent_mutex);
          doc = random_doc(id, local, ++serial);
          sent[id].push_back(doc);  // in flight from here on
          saving = true;
        }
        auto started = std::chrono::steady_clock::now();
        auto res = post(c, s, "lesson_save", {{"id", id}, {"json", doc}});
        if (!res) break;
        EXPECT_EQ(res->status, 200) << res->body;
        {
          std::lock_guard<std::mutex> l(sent_mutex);
          saving = false;
          ++acknowledged;
          ++round_acknowledged;
          save_time = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        }
        progress.notify_all();
      }
    });
    int wanted = std::uniform_int_distribution<int>(0, 2)(rng);
    std::chrono::microseconds within{0};
    {
      std::unique_lock<std::mutex> l(sent_mutex);
      EXPECT_TRUE(progress.wait_for(l, std::chrono::seconds(60), [&] { return round_acknowledged >= wanted; }))
          << "restart " << kill_no << ": saves are not acknowledged";
      within = save_time;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, within.count())(rng)));
    {
      std::lock_guard<std::mutex> l(sent_mutex);
      killed_saving += saving ? 1 : 0;
    }
    s.stop(SIGKILL);
    stop = true;
    saver.join();
  }
  // Kills land inside saves, not only between them.
  EXPECT_GE(killed_saving, kKills / 4);
  EXPECT_EQ(lost, 0);
  std::printf("%d kills, %d of them during a save: %d saves acknowledged, %d lost, slowest recovery at start-up %lld ms\n",
              kKills, killed_saving, acknowledged, lost,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(slowest_recovery).count()));
}
