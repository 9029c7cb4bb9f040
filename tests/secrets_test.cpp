// The keychain layer: account names, the provider accounts, the in-memory
// store's contract, and the system store without a Secret Service.
#include "platform/secrets.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support.h"
#include "support/keyring_session.h"

namespace tav::platform {
namespace {

TEST(SecretAccounts, AccountNamesAreShortAsciiWithColons) {
  struct Case {
    std::string account;
    bool ok;
  } cases[] = {
      {"byok:openai", true}, {"a", true}, {std::string(64, 'k'), true}, {"A-b_9:x", true},
      {"", false}, {std::string(65, 'k'), false}, {"byok openai", false}, {"khoá", false},
      {"a/b", false}, {"a.b", false},
  };
  for (const auto& c : cases) {
    auto r = validate_account(c.account);
    EXPECT_EQ(r.has_value(), c.ok) << c.account;
    if (!r) {
      EXPECT_EQ(r.error().code, ErrorCode::E_INPUT);
      EXPECT_EQ(r.error().message, "Tên mục khoá không hợp lệ");
      EXPECT_FALSE(r.error().retryable);
    }
  }
}

TEST(SecretAccounts, OnlyTheTwoCloudProvidersHaveAccounts) {
  EXPECT_EQ(*byok_account("openai"), "byok:openai");
  EXPECT_EQ(*byok_account("gemini"), "byok:gemini");
  for (std::string bad : {"claude_cli", "OpenAI", "", "openai "}) {
    auto r = byok_account(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().code, ErrorCode::E_INPUT);
    EXPECT_EQ(r.error().message, "Nhà cung cấp AI không được hỗ trợ");
  }
}

TEST(MemorySecretStore, SetReplacesGetReadsDeleteIsIdempotent) {
  MemorySecretStore store;
  EXPECT_EQ(*store.get("byok:openai"), std::nullopt);
  ASSERT_TRUE(store.set("byok:openai", "sk-first"));
  ASSERT_TRUE(store.set("byok:openai", "sk-second"));
  EXPECT_EQ(*store.get("byok:openai"), "sk-second");
  EXPECT_EQ(*store.get("byok:gemini"), std::nullopt);
  EXPECT_TRUE(store.remove("byok:openai"));
  EXPECT_TRUE(store.remove("byok:openai"));
  EXPECT_EQ(*store.get("byok:openai"), std::nullopt);
  EXPECT_EQ(store.set("bad account", "x").error().code, ErrorCode::E_INPUT);
}

TEST(MemorySecretStore, AFailingOperationGivesTheKeychainErrorWithItsOp) {
  MemorySecretStore store;
  ASSERT_TRUE(store.set("byok:gemini", "g-key-123"));
  store.fail_op("delete");
  auto r = store.remove("byok:gemini");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::E_SECRET_STORE);
  EXPECT_EQ(r.error().message, "Không truy cập được kho khoá của hệ điều hành");
  EXPECT_FALSE(r.error().retryable);
  EXPECT_EQ(std::get<std::string>(r.error().detail.at("op")), "delete");
  EXPECT_EQ(*store.get("byok:gemini"), "g-key-123");
}

TEST(OsKeyring, WithoutASecretServiceEveryOperationFailsToOpen) {
  // A session bus address that leads nowhere: nothing can answer.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavella-test-bus", 1);
  auto store = open_os_keyring();
  auto check = [](const AppError& e) {
    EXPECT_EQ(e.code, ErrorCode::E_SECRET_STORE);
    EXPECT_EQ(std::get<std::string>(e.detail.at("op")), "open");
  };
  check(store->get("byok:openai").error());
  check(store->set("byok:openai", "sk-12345678").error());
  check(store->remove("byok:openai").error());
  // The account is checked before the keychain is reached.
  EXPECT_EQ(store->get("no spaces").error().code, ErrorCode::E_INPUT);
}

TEST(OsKeyring, SetReplaceGetAndDeleteInARealSecretService) {
  testing::TempDir tmp;
  testing::KeyringSession session(tmp.path());
  auto store = open_os_keyring();
  EXPECT_EQ(*store->get("byok:openai"), std::nullopt);
  ASSERT_TRUE(store->set("byok:openai", "sk-first-0001"));
  ASSERT_TRUE(store->set("byok:openai", "sk-second-0002"));
  ASSERT_TRUE(store->set("byok:gemini", "AIza-khoá-bí-mật"));
  EXPECT_EQ(*store->get("byok:openai"), "sk-second-0002");
  EXPECT_EQ(*store->get("byok:gemini"), "AIza-khoá-bí-mật");
  ASSERT_TRUE(store->remove("byok:openai"));
  ASSERT_TRUE(store->remove("byok:openai"));
  EXPECT_EQ(*store->get("byok:openai"), std::nullopt);
  EXPECT_EQ(*store->get("byok:gemini"), "AIza-khoá-bí-mật");
  // A store that remembers nothing yet reads the same from the keychain.
  auto fresh = open_os_keyring();
  EXPECT_EQ(*fresh->get("byok:openai"), std::nullopt);
  EXPECT_EQ(*fresh->get("byok:gemini"), "AIza-khoá-bí-mật");
}

}  // namespace
}  // namespace tav::platform
