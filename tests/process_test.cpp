// Child processes: what a child inherits, and runs that end by exit, time
// limit or cancel, with helpers the child started.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support.h"

namespace tav::platform {
namespace {

using namespace std::chrono_literals;

SpawnSpec shell(const std::string& script) {
  return SpawnSpec{.program = "/bin/sh", .args = {"-c", script}, .env = {"PATH=/usr/bin:/bin"}};
}

TEST(Process, TheChildGetsItsArgumentsEnvironmentFolderAndInputOnly) {
  testing::TempDir tmp;
  // A descriptor of this process without close-on-exec must not reach the child.
  int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  auto run = run_capture(
      SpawnSpec{.program = "/bin/sh",
                .args = {"-c",
                         "printf '%s|%s|%s|' \"$1\" \"$2\" \"$FOO\"; pwd; cat; "
                         "[ -e /proc/$$/fd/" + std::to_string(leaked) + " ] && echo LEAK; "
                         "echo err >&2",
                         "sh", "", "two words"},
                .env = {"FOO=bar"},
                .cwd = tmp.path()},
      "từ stdin", {.timeout = 10s});
  ::close(leaked);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "|two words|bar|" + tmp.path().string() + "\ntừ stdin");
  EXPECT_EQ(run->err, "err\n");
  EXPECT_TRUE(run->success);
}

TEST(Process, FailuresOfTheChildAndOfTheStart) {
  auto failed = run_capture(shell("exit 3"), std::nullopt, {.timeout = 10s});
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->success);
  auto missing = run_capture(SpawnSpec{.program = "/nonexistent/tool"}, std::nullopt, {.timeout = 10s});
  EXPECT_EQ(missing.error(), RunFailure::spawn);
  // Input the child never reads is dropped without harm.
  auto ignored = run_capture(shell("exit 0"), std::string(1 << 20, 'x'), {.timeout = 10s});
  ASSERT_TRUE(ignored);
  EXPECT_TRUE(ignored->success);
}

TEST(Process, OutputBeyondTheCapIsReadAndDropped) {
  auto run = run_capture(shell("head -c 5242880 /dev/zero; echo done >&2"), std::nullopt,
                         {.timeout = 30s});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out.size(), 2u << 20);
  EXPECT_EQ(run->err, "done\n");
  EXPECT_TRUE(run->success);
}

TEST(Process, AHelperLeftHoldingTheOutputDiesWithTheChild) {
  testing::TempDir tmp;
  auto run = run_capture(shell("sleep 1000 & echo $! > " + (tmp / "helper").string() + "; echo out"),
                         std::nullopt, {.timeout = 30s});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "out\n");
  pid_t helper = 0;
  std::ifstream(tmp / "helper") >> helper;
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(testing::process_ends(helper));
}

TEST(Process, TimeLimitAndCancelKillTheWholeGroup) {
  testing::TempDir tmp;
  std::atomic<bool> cancel{false};
  struct Case {
    const char* what;
    CaptureLimits limits;
    RunFailure failure;
  } cases[] = {
      {"time limit", {.timeout = 1s}, RunFailure::timeout},
      {"cancel", {.timeout = 60s, .cancel = &cancel}, RunFailure::cancelled},
  };
  for (const auto& c : cases) {
    std::string pidfile = (tmp / c.what).string();
    std::thread canceller([&] {
      std::this_thread::sleep_for(1s);
      cancel = true;
    });
    auto run = run_capture(shell("sleep 1000 & echo $! > '" + pidfile + "'; sleep 1000"),
                           std::nullopt, c.limits);
    canceller.join();
    ASSERT_FALSE(run) << c.what;
    EXPECT_EQ(run.error(), c.failure) << c.what;
    pid_t helper = 0;
    std::ifstream(pidfile) >> helper;
    ASSERT_GT(helper, 0) << c.what;
    EXPECT_TRUE(testing::process_ends(helper)) << c.what;
    cancel = false;
  }
  cancel = true;
  EXPECT_EQ(run_capture(shell("exit 0"), std::nullopt, {.timeout = 1s, .cancel = &cancel}).error(),
            RunFailure::cancelled);
}

TEST(Process, AChildDroppedUnwaitedIsKilledWithItsGroup) {
  testing::TempDir tmp;
  pid_t pid = 0;
  {
    auto child = Child::spawn(shell("sleep 1000"));
    ASSERT_TRUE(child);
    pid = child->pid();
    EXPECT_FALSE(*child->exited());
  }
  EXPECT_TRUE(testing::process_ends(pid));
}

}  // namespace
}  // namespace tav::platform
