/*
 * Exercises FileTokenRegistry, which issues random tokens for a path and a mode and later resolves
 * them back to the path. A clock the test sets by hand lets each case step exactly onto the
 * 600-second limit. Every failure is checked to be a non-retryable E_TOKEN with a fixed message.
 * Read tokens resolve any number of times, while write tokens resolve once. An expired entry is
 * dropped on the resolve that finds it or when the next token is issued.
 */
#include "services/file_tokens.h"

#include <gtest/gtest.h>

using namespace tav;
using namespace std::chrono_literals;

namespace {

// A registry on a clock the test moves by hand.
struct Registry {
  std::chrono::steady_clock::time_point now{};
  // The lambda captures this, so a Registry must stay where it was built: a copy's clock would
  // still read the original's now.
  FileTokenRegistry tokens{[this] { return now; }};
};

void expect_token_error(const Result<platform::Path>& r, const char* message) {
  // The streamed *r is evaluated only on failure, when r holds a path. The ASSERT returns from
  // this helper alone.
  ASSERT_FALSE(r) << "resolved to " << *r;
  EXPECT_EQ(r.error().code, ErrorCode::E_TOKEN);
  EXPECT_FALSE(r.error().retryable);
  EXPECT_EQ(r.error().message, message);
}

}  // namespace

TEST(FileTokens, TokensAre48LowerCaseHexDigitsAndDistinct) {
  Registry reg;
  auto a = reg.tokens.issue("/tmp/a", TokenMode::read);
  auto b = reg.tokens.issue("/tmp/a", TokenMode::read);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->size(), 48u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(FileTokens, ReadTokenResolvesRepeatedlyAndSurvivesAWrongModeAttempt) {
  Registry reg;
  std::string token = *reg.tokens.issue("/picked/a.pdf", TokenMode::read);
  EXPECT_EQ(*reg.tokens.resolve(token, TokenMode::read), "/picked/a.pdf");
  // Still inside the 600-second lifetime.
  reg.now += 599s;
  EXPECT_EQ(*reg.tokens.resolve(token, TokenMode::read), "/picked/a.pdf");
  // A wrong-mode attempt leaves the read token usable, as the next line checks.
  expect_token_error(reg.tokens.resolve(token, TokenMode::write), "Token tệp sai loại thao tác");
  EXPECT_EQ(*reg.tokens.resolve(token, TokenMode::read), "/picked/a.pdf");
}

TEST(FileTokens, WriteTokenIsConsumedByItsFirstUse) {
  Registry reg;
  std::string token = *reg.tokens.issue("/picked/out.pdf", TokenMode::write);
  // A mismatched read does not consume the write token.
  expect_token_error(reg.tokens.resolve(token, TokenMode::read), "Token tệp sai loại thao tác");
  EXPECT_EQ(*reg.tokens.resolve(token, TokenMode::write), "/picked/out.pdf");
  expect_token_error(reg.tokens.resolve(token, TokenMode::write), "Token tệp không tồn tại hoặc đã dùng");
}

TEST(FileTokens, ExpiresAfter600WholeSeconds) {
  Registry reg;
  std::string token = *reg.tokens.issue("/picked/a.png", TokenMode::read);
  // 599.999 s counts as 599 whole seconds, so the token is alive. One more millisecond reaches 600
  // and expires it.
  reg.now += 599s + 999ms;
  EXPECT_TRUE(reg.tokens.resolve(token, TokenMode::read)) << "599 whole seconds: alive";
  reg.now += 1ms;
  expect_token_error(reg.tokens.resolve(token, TokenMode::read), "Token tệp đã hết hạn, hãy chọn lại tệp");
  expect_token_error(reg.tokens.resolve(token, TokenMode::read), "Token tệp không tồn tại hoặc đã dùng");
}

TEST(FileTokens, ExpiredEntriesArePurgedWhenTheNextTokenIsIssued) {
  Registry reg;
  std::string old = *reg.tokens.issue("/picked/old", TokenMode::read);
  // Exactly 600 s is already expired, so the next issue purges this entry.
  reg.now += 600s;
  std::string fresh = *reg.tokens.issue("/picked/new", TokenMode::read);
  // Purged at issue: the old token is now simply unknown, not "expired".
  expect_token_error(reg.tokens.resolve(old, TokenMode::read), "Token tệp không tồn tại hoặc đã dùng");
  EXPECT_TRUE(reg.tokens.resolve(fresh, TokenMode::read));
}

TEST(FileTokens, MalformedAndUnknownTokens) {
  Registry reg;
  std::string token = *reg.tokens.issue("/picked/a", TokenMode::read);
  std::string upper = token;
  // toupper changes only a–f. A token of digits alone would stay the same, so the case list then
  // substitutes 48 'F's.
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  struct Case {
    std::string token;
    const char* message;
  } cases[] = {
      {"", "Token tệp không hợp lệ"},
      {token.substr(1), "Token tệp không hợp lệ"},
      {token + "0", "Token tệp không hợp lệ"},
      {std::string(47, 'a') + "g", "Token tệp không hợp lệ"},
      {"../../etc/passwd", "Token tệp không hợp lệ"},
      {std::string(48, '0'), "Token tệp không tồn tại hoặc đã dùng"},
      // Either case is well formed, but the lookup is exact.
      {upper == token ? std::string(48, 'F') : upper, "Token tệp không tồn tại hoặc đã dùng"},
  };
  // The first five cases fail the shape check of 48 hex digits before any lookup is made.
  for (const Case& c : cases) expect_token_error(reg.tokens.resolve(c.token, TokenMode::read), c.message);
}
