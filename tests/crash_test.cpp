// The crash hook: a program that fails by a null write, abort, an uncaught
// exception or a worker thread's stack overflow (another thread holding the
// database lock) dies by its signal and leaves one readable summary.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "platform/fs.h"
#include "services/telemetry.h"
#include "support.h"

namespace tav {
namespace {

int run_child(const std::string& data_dir, const std::string& mode) {
  std::string bin = CRASH_CHILD;
  char* argv[] = {bin.data(), const_cast<char*>(data_dir.c_str()), const_cast<char*>(mode.c_str()),
                  nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, bin.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(CrashHook, EachFatalFailureLeavesAValidSummaryAndDiesByItsSignal) {
  struct Case {
    const char* mode;
    int signal;
    const char* message;   // regular expression
    const char* location;  // regular expression; none for a summary without one
  } cases[] = {
      {"null-write", SIGSEGV, "Lõi Tavella dừng đột ngột: .*\\(SIGSEGV\\)", "crash-child\\+0x[0-9a-f]+"},
      // abort() raises its signal inside the C library.
      {"abort", SIGABRT, "Lõi Tavella dừng đột ngột: .*\\(SIGABRT\\)", "libc\\.so[.0-9]*\\+0x[0-9a-f]+"},
      {"throw", SIGABRT, "hỏng chỉ mục /home/\\[user\\]/x\\.sqlite, báo \\[email\\]", nullptr},
      {"overflow", SIGSEGV, "Lõi Tavella dừng đột ngột: .*\\(SIGSEGV\\)", "crash-child\\+0x[0-9a-f]+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    testing::TempDir tmp;
    int status = run_child(tmp.path().string(), c.mode);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);

    auto text = platform::read_file(telemetry::crash_file(tmp.path()));
    ASSERT_TRUE(text);
    auto summary = nlohmann::ordered_json::parse(*text, nullptr, false);
    ASSERT_TRUE(summary.is_object()) << *text;
    EXPECT_EQ(summary.dump(2), *text) << "pretty-printed, members in order";
    auto read = telemetry::read_last_crash(tmp.path());
    ASSERT_TRUE(read) << *text;
    EXPECT_EQ(read->source, "core");
    EXPECT_EQ(read->app_version, "2.0.0-beta.2");
    EXPECT_EQ(read->platform, "linux");
    EXPECT_GT(read->timestamp_ms, 1'600'000'000'000);
    EXPECT_TRUE(std::regex_match(read->message, std::regex(c.message))) << read->message;
    if (c.location) {
      ASSERT_TRUE(read->location);
      EXPECT_TRUE(std::regex_match(*read->location, std::regex(c.location))) << *read->location;
    } else {
      EXPECT_EQ(read->location, std::nullopt);
    }
    auto names = platform::fs().list_dir(tmp.path() / "logs");
    ASSERT_TRUE(names);
    for (const std::string& name : *names)
      EXPECT_FALSE(name.ends_with(".tmp")) << "temporary file left: " << name;
  }
}

}  // namespace
}  // namespace tav
