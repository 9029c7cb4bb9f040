// Provider keys: which typed keys are stored, how they are shown, and the
// key and consent operations.
#include "services/ai_keys.h"

#include <gtest/gtest.h>

namespace tav::ai_keys {
namespace {

// Keys are trimmed first and then checked. The allowed length is 8 to 512 bytes, measured after
// trimming: "  sk-1234  " trims to 7 bytes and is refused. Trimming also removes no-break and
// ideographic spaces at the ends, but the same characters inside a key, and any control character,
// cause a refusal. Non-ASCII letters are accepted.
TEST(AiKeys, NewKeysAreTrimmedThenCheckedForLengthBlanksAndControls) {
  struct Case {
    const char* what;
    std::string key;
    std::optional<std::string> stored;  // nothing: refused
  } cases[] = {
      {"8 bytes", "sk-12345", "sk-12345"},
      {"7 bytes", "sk-1234", std::nullopt},
      {"512 bytes", std::string(512, 'k'), std::string(512, 'k')},
      {"513 bytes", std::string(513, 'k'), std::nullopt},
      {"blanks around", " \t sk-abcdefgh\n", "sk-abcdefgh"},
      {"no-break space around", "\u00A0sk-abcdefgh\u3000", "sk-abcdefgh"},
      {"7 bytes once trimmed", "  sk-1234  ", std::nullopt},
      {"inner blank", "sk-abcd efgh", std::nullopt},
      {"inner no-break space", "sk-abcd\u00A0efgh", std::nullopt},
      {"inner ideographic space", "sk-abcd\u3000efgh", std::nullopt},
      {"inner line separator", "sk-abcd\u2028efgh", std::nullopt},
      {"NUL", std::string("sk-abcd\0efgh", 12), std::nullopt},
      {"escape", "sk-abcd\x1b" "efgh", std::nullopt},
      {"C1 control", "sk-abcd\u0085efgh", std::nullopt},
      {"DEL", "sk-abcd\x7f" "efgh", std::nullopt},
      {"Vietnamese letters", "khoá-bí-mật", "khoá-bí-mật"},
  };
  // Every key that check_new_key accepts must also pass usable().
  for (const auto& c : cases) {
    auto r = check_new_key(c.key);
    ASSERT_EQ(r.has_value(), c.stored.has_value()) << c.what;
    if (r) {
      EXPECT_EQ(*r, *c.stored) << c.what;
      EXPECT_TRUE(usable(*r)) << c.what;
    } else {
      // Every refusal has the same code and message, and none of them is retryable.
      EXPECT_EQ(r.error().code, ErrorCode::E_INPUT) << c.what;
      EXPECT_EQ(r.error().message, "Khoá API không hợp lệ") << c.what;
      EXPECT_FALSE(r.error().retryable) << c.what;
    }
  }
}

// usable() does not trim. A key with a leading blank or a trailing CR LF is unusable, and so is an
// empty key.
TEST(AiKeys, AStoredKeyWithBlanksOrControlsIsNotUsable) {
  for (std::string bad : {std::string(), std::string("   "), std::string(" sk-abcdefgh"),
                          std::string("sk-abc\u00A0defgh"), std::string("sk-abc\0defgh", 12),
                          std::string("sk-abcdefgh\r\n")})
    EXPECT_FALSE(usable(bad)) << bad;
}

// mask() counts characters, not bytes. "ậàáạ" is four characters, so only "****" is shown; with
// five characters the last four follow the stars. Four or fewer characters show nothing.
TEST(AiKeys, MaskShowsTheLastFourCharacters) {
  struct Case {
    std::string secret, masked;
  } cases[] = {
      {"", "****"},
      {"abcd", "****"},
      {"abcde", "****bcde"},
      {"sk-proj-0123456789", "****6789"},
      {"khoá-bí-mật", "****-mật"},
      {"ậàáạ", "****"},
      {"xậàáạ", "****ậàáạ"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask(c.secret), c.masked) << c.secret;
}

TEST(AiKeys, SetStoresTheTrimmedKeyAndABadKeyLeavesTheStoredOne) {
  platform::MemorySecretStore store;
  auto set = set_key(store, "openai", "  sk-first-key-0001 ");
  ASSERT_TRUE(set);
  EXPECT_EQ(to_json(*set).dump(),
            R"({"provider":"openai","present":true,"masked":"****0001"})");
  // Keys are stored under "byok:" followed by the provider name.
  EXPECT_EQ(*store.get("byok:openai"), "sk-first-key-0001");

  // The key is checked before the provider, and nothing is written.
  auto bad = set_key(store, "claude_cli", "sk-with blank");
  EXPECT_EQ(bad.error().message, "Khoá API không hợp lệ");
  EXPECT_EQ(set_key(store, "openai", "short").error().message, "Khoá API không hợp lệ");
  EXPECT_EQ(*store.get("byok:openai"), "sk-first-key-0001");
  // A valid key with an unsupported provider gets the provider message instead.
  EXPECT_EQ(set_key(store, "claude_cli", "sk-first-key-0001").error().message,
            "Nhà cung cấp AI không được hỗ trợ");
}

TEST(AiKeys, StatusAndDelete) {
  platform::MemorySecretStore store;
  ASSERT_TRUE(set_key(store, "gemini", "AIzaSy-gemini-key"));
  EXPECT_EQ(to_json(*key_status(store, "gemini")).dump(),
            R"({"provider":"gemini","present":true,"masked":"****-key"})");
  ASSERT_TRUE(delete_key(store, "gemini"));
  // Deleting a key that is already gone still succeeds.
  ASSERT_TRUE(delete_key(store, "gemini"));
  EXPECT_EQ(to_json(*key_status(store, "gemini")).dump(),
            R"({"provider":"gemini","present":false,"masked":null})");
  auto other = key_status(store, "claude_cli");
  EXPECT_EQ(other.error().code, ErrorCode::E_INPUT);
  EXPECT_EQ(other.error().message, "Nhà cung cấp AI không được hỗ trợ");
  // fail_op("get") makes the store's reads fail, and key_status reports this as E_SECRET_STORE.
  store.fail_op("get");
  EXPECT_EQ(key_status(store, "gemini").error().code, ErrorCode::E_SECRET_STORE);
}

// Consent lives under kv key "ai.cloud_consent". Revoking writes "revoked". Only the exact value
// written by granting counts; case variants, a trailing blank or an empty string all read as not
// granted.
TEST(AiKeys, ConsentIsGrantedOnlyByTheExactValue) {
  auto db = IndexDb::open_in_memory();
  ASSERT_TRUE(db);
  // With no stored value, consent reads as not granted.
  EXPECT_FALSE(*consent_granted(*db));
  ASSERT_TRUE(set_consent(*db, true, 5));
  EXPECT_TRUE(*consent_granted(*db));
  ASSERT_TRUE(set_consent(*db, false, 6));
  EXPECT_EQ(*db->kv_get("ai.cloud_consent"), "revoked");
  EXPECT_FALSE(*consent_granted(*db));
  for (const char* other : {"Granted", "GRANTED", "granted ", ""}) {
    ASSERT_TRUE(db->kv_set("ai.cloud_consent", other, 7));
    EXPECT_FALSE(*consent_granted(*db)) << other;
  }
}

}  // namespace
}  // namespace tav::ai_keys
