#include "services/logger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support.h"

namespace tav {
namespace {

using testing::TempDir;

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void fill(const std::filesystem::path& p, size_t bytes, char c = 'x') {
  std::ofstream(p, std::ios::binary) << std::string(bytes, c);
}

TEST(Logger, WritesOneCompactLinePerCallAndCreatesTheDirectoryLazily) {
  TempDir tmp;
  Logger logger(tmp / "logs");
  EXPECT_FALSE(std::filesystem::exists(tmp / "logs"));
  logger.log(1700000000000, "lesson_open", "E_NOT_FOUND", 3);
  logger.log(1700000000001, "lesson_save", "OK", 0);
  EXPECT_EQ(read_all(tmp / "logs" / "app.log"),
            "{\"ts\":1700000000000,\"cmd\":\"lesson_open\",\"code\":\"E_NOT_FOUND\",\"ms\":3}\n"
            "{\"ts\":1700000000001,\"cmd\":\"lesson_save\",\"code\":\"OK\",\"ms\":0}\n");
}

TEST(Logger, FieldsKeepOnlySafeCharactersAndAtMost48) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\"b/c\\d", "abcd"},
      {"bài_học-1", "bi_hc-1"},
      {std::string(60, 'z'), std::string(48, 'z')},
      {"{\"x\":1}\n", "x1"},
  };
  for (const auto& c : cases) EXPECT_EQ(reduce_log_field(c.in), c.out) << c.in;
}

TEST(Logger, RotatesAtExactlyOneMebibyte) {
  TempDir tmp;
  Logger logger(tmp.path());
  fill(tmp / "app.log", Logger::kRotateBytes - 1);
  logger.log(1, "a", "OK", 0);
  EXPECT_FALSE(std::filesystem::exists(tmp / "app.1.log"));
  EXPECT_GT(std::filesystem::file_size(tmp / "app.log"), Logger::kRotateBytes - 1);

  fill(tmp / "app.log", Logger::kRotateBytes);
  logger.log(2, "b", "OK", 0);
  EXPECT_EQ(std::filesystem::file_size(tmp / "app.1.log"), Logger::kRotateBytes);
  EXPECT_EQ(read_all(tmp / "app.log"), "{\"ts\":2,\"cmd\":\"b\",\"code\":\"OK\",\"ms\":0}\n");
}

TEST(Logger, KeepsAtMostSixFilesNewestFirst) {
  TempDir tmp;
  Logger logger(tmp.path());
  for (int round = 0; round < 8; ++round) {
    fill(tmp / "app.log", Logger::kRotateBytes, static_cast<char>('a' + round));
    logger.log(round, "r", "OK", 0);
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"app.1.log", "app.2.log", "app.3.log", "app.4.log",
                                             "app.5.log", "app.log"}));
  // The most recent rotation is app.1.log, the oldest kept app.5.log.
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(read_all(tmp / ("app." + std::to_string(i) + ".log"))[0], 'a' + 8 - i) << i;
}

TEST(Logger, FailuresAreSilent) {
  TempDir tmp;
  // The log directory is blocked by a plain file: nothing is written, nothing thrown.
  fill(tmp / "logs", 1);
  Logger blocked(tmp / "logs");
  blocked.log(1, "a", "OK", 0);
  EXPECT_EQ(std::filesystem::file_size(tmp / "logs"), 1u);

  Logger poisoned(tmp / "ok");
  poisoned.poison_for_testing();
  poisoned.log(1, "a", "OK", 0);
  EXPECT_FALSE(std::filesystem::exists(tmp / "ok" / "app.log"));
}

TEST(Logger, ConcurrentWritersNeverInterleaveLines) {
  TempDir tmp;
  Logger logger(tmp.path());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) logger.log(i, "cmd" + std::to_string(t), "OK", i);
    });
  for (auto& t : threads) t.join();
  std::ifstream in(tmp / "app.log");
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines)
    ASSERT_TRUE(line.starts_with("{\"ts\":") && line.ends_with("}")) << line;
  EXPECT_EQ(lines, 800);
}

}  // namespace
}  // namespace tav
