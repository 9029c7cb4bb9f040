// The command-line bridge against a stand-in tool linked under the three
// names, found through a fake login shell that prints a banner first.
#include "services/ai_cli.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "services/ai_requests.h"
#include "support.h"

namespace tav::ai_cli {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

const char* const kRemoved[] = {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL",
                                "CLAUDECODE", "CLAUDE_CODE_ENTRYPOINT", "OPENAI_API_KEY",
                                "OPENAI_BASE_URL", "GEMINI_API_KEY"};

class AiCli : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"bin", "home", "tmp"}) fs::create_directories(tmp_ / dir);
    for (const char* name : {"claude", "codex", "agy"}) fs::create_symlink(FAKE_AI_CLI, tmp_ / "bin" / name);
    std::ofstream(tmp_ / "shell") << "#!/bin/sh\n"
                                     "echo 'Chào mừng! PATH=/banner/bin'\n"
                                     "PATH='" << (tmp_ / "bin").string() << "':/usr/bin:/bin\n"
                                     "export PATH\n"
                                     "exec /bin/sh -c \"$3\"\n";
    fs::permissions(tmp_ / "shell", fs::perms::owner_all);
  }

  CliEnv env(const std::string& login = "subscription", const std::string& play = "answer") {
    std::vector<std::string> vars = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                     "FAKE_CLI_RECORD=" + record_path().string(),
                                     "FAKE_CLI_LOGIN=" + login, "FAKE_CLI_PLAY=" + play};
    for (const char* name : kRemoved) vars.push_back(std::string(name) + "=secret-value");
    return CliEnv{.home = (tmp_ / "home").string(),
                  .shell = (tmp_ / "shell").string(),
                  .path = "/usr/bin:/bin",
                  .environ = vars,
                  .system_dirs = {},
                  .temp_dir = tmp_ / "tmp"};
  }

  fs::path record_path() const { return tmp_ / "record.json"; }
  json record() const { return json::parse(std::ifstream(record_path())); }
  bool temp_dir_empty() const { return fs::is_empty(tmp_ / "tmp"); }
  std::string login_path() const { return (tmp_ / "bin").string() + ":/usr/bin:/bin:/usr/bin:/bin"; }

  testing::TempDir tmp_;
  std::atomic<bool> cancel_{false};
};

TEST_F(AiCli, TheLoginSearchPathComesFromBetweenTheMarkers) {
  CliTools tools(env());
  EXPECT_EQ(tools.login_path(), login_path());
  CliEnv failing = env();
  failing.shell = "/bin/false";
  EXPECT_EQ(CliTools(failing).login_path(), "/usr/bin:/bin");
}

TEST_F(AiCli, ResolveBinaryTakesTheFirstFolderHoldingAFile) {
  fs::path npm = tmp_ / "home" / ".npm-global" / "bin";
  fs::create_directories(npm);
  std::ofstream(npm / "codex") << "";
  // A folder named like the tool is passed over; a link to a file is taken.
  fs::create_directories(tmp_ / "home" / ".local" / "bin" / "claude");
  fs::create_directories(tmp_ / "home" / ".local" / "share" / "pnpm");
  fs::create_symlink(FAKE_AI_CLI, tmp_ / "home" / ".local" / "share" / "pnpm" / "claude");
  CliTools tools(env());
  EXPECT_EQ(tools.resolve_binary("codex"), npm / "codex");
  EXPECT_EQ(tools.resolve_binary("claude"), tmp_ / "home" / ".local" / "share" / "pnpm" / "claude");
  EXPECT_EQ(tools.resolve_binary("agy"), tmp_ / "bin" / "agy");
  EXPECT_EQ(tools.resolve_binary("gemini"), std::nullopt);
}

TEST_F(AiCli, CodexGetsItsArgumentsAPrivateFolderACleanEnvironmentAndThePromptOnStdin) {
  CliTools tools(env());
  std::string prompt = "Giải: x² = 4 — \"hai\" nghiệm?";
  auto answer = tools.ask("codex_cli", "gpt-5@x", "req/../1", prompt, cancel_);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(*answer, "Trả lời từ codex");

  json r = record();
  std::string dir = r["cwd"];
  EXPECT_EQ(fs::path(dir).parent_path(), tmp_ / "tmp");
  EXPECT_TRUE(fs::path(dir).filename().string().starts_with("tavella-ai-req1-")) << dir;
  std::vector<std::string> argv = {
      "exec", "--ephemeral", "--ignore-user-config", "--ignore-rules", "--skip-git-repo-check",
      "--sandbox", "read-only", "-C", dir,
      "--disable", "shell_tool", "--disable", "unified_exec", "--disable", "apps",
      "--disable", "browser_use", "--disable", "in_app_browser", "--disable", "image_generation",
      "--disable", "view_image", "--disable", "search_tool", "--disable", "tool_search",
      "-c", "web_search=disabled", "-o", dir + "/answer.txt", "-m", "gpt-5@x", "-"};
  EXPECT_EQ(r["argv"], argv);
  EXPECT_EQ(r["stdin"], prompt);
  std::vector<std::string> vars = r["env"];
  EXPECT_NE(std::find(vars.begin(), vars.end(), "PATH=" + login_path()), vars.end());
  EXPECT_NE(std::find(vars.begin(), vars.end(), "LANG=C.UTF-8"), vars.end());
  for (const std::string& v : vars)
    for (const char* name : kRemoved) EXPECT_FALSE(v.starts_with(std::string(name) + "=")) << v;
  EXPECT_TRUE(temp_dir_empty());
}

TEST_F(AiCli, ClaudeAndAntigravityArgumentsByteForByte) {
  CliTools tools(env());
  ASSERT_TRUE(tools.ask("claude_cli", "default", "r1", "p", cancel_));
  EXPECT_EQ(record()["argv"],
            (std::vector<std::string>{"-p", "--tools", "", "--strict-mcp-config",
                                      "--setting-sources", "", "--disable-slash-commands",
                                      "--no-session-persistence", "--output-format", "json"}));
  auto agy = tools.ask("agy_cli", "gemini-3-pro", "r2", "p", cancel_);
  ASSERT_TRUE(agy);
  EXPECT_EQ(*agy, "Trả lời từ agy");
  std::vector<std::string> argv = record()["argv"];
  ASSERT_EQ(argv.size(), 10u);
  EXPECT_EQ(argv[7], R"({"allowNonWorkspaceAccess":false,"permissions":{"allow":[],"deny":["*"]}})");
  EXPECT_EQ(argv[7].size(), 73u);
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 8, argv.end()),
            (std::vector<std::string>{"--model", "gemini-3-pro"}));
}

TEST_F(AiCli, StatusOfEachLoginKind) {
  struct Case {
    const char* provider;
    const char* login;
    std::optional<bool> logged_in;
    std::optional<std::string> plan;
    std::string detail;
  } cases[] = {
      {"codex_cli", "subscription", true, "ChatGPT", "Sẵn sàng"},
      {"codex_cli", "api_key", true, "API key",
       "Đang đăng nhập bằng khoá API (tính phí theo lượt), không phải gói đăng ký"},
      {"codex_cli", "none", false, {},
       "Gói ChatGPT (Codex) chưa đăng nhập: chạy `codex login`, rồi thử lại"},
      {"claude_cli", "subscription", true, "max", "Sẵn sàng"},
      {"claude_cli", "api_key", true, "API key",
       "Đang đăng nhập bằng khoá API (tính phí theo lượt), không phải gói đăng ký"},
      {"claude_cli", "none", false, {},
       "Gói Claude (Claude Code) chưa đăng nhập: chạy `claude` rồi gõ /login, rồi thử lại"},
      {"agy_cli", "none", {}, {}, "Đã cài; trạng thái đăng nhập chỉ biết khi gửi yêu cầu đầu tiên"},
  };
  for (const auto& c : cases) {
    CliTools tools(env(c.login));
    CliStatus s = tools.status(c.provider);
    EXPECT_TRUE(s.installed) << c.provider << c.login;
    EXPECT_EQ(s.path, (tmp_ / "bin" / *bin_name(c.provider)).string());
    EXPECT_EQ(s.logged_in, c.logged_in) << c.provider << c.login;
    EXPECT_EQ(s.plan, c.plan) << c.provider << c.login;
    EXPECT_EQ(s.detail, c.detail) << c.provider << c.login;
  }
}

TEST_F(AiCli, RefusalsAndFailuresOfTheTools) {
  struct Case {
    const char* provider;
    const char* login;
    const char* play;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {"codex_cli", "api_key", "answer", ErrorCode::E_NO_KEY,
       "Gói ChatGPT (Codex) đang đăng nhập bằng khoá API (tính phí theo lượt), không phải gói "
       "đăng ký. Hãy đăng nhập lại bằng tài khoản gói, hoặc chọn nguồn khoá API trong Cài đặt"},
      {"claude_cli", "none", "answer", ErrorCode::E_NO_KEY,
       "Gói Claude (Claude Code) chưa đăng nhập: chạy `claude` rồi gõ /login, rồi thử lại"},
      {"claude_cli", "subscription", "usage_limit", ErrorCode::E_QUOTA,
       "Gói đăng ký đã hết hạn mức, hãy thử lại sau"},
      {"agy_cli", "none", "blank", ErrorCode::E_PROVIDER, "AI qua gói đăng ký trả kết quả rỗng"},
      {"codex_cli", "subscription", "blank", ErrorCode::E_PROVIDER,
       "AI qua gói đăng ký trả kết quả rỗng"},
      // 5 MiB of output that is no answer: read to the end, capped, and refused.
      {"claude_cli", "subscription", "flood", ErrorCode::E_PROVIDER, "Gói Claude (Claude Code) báo lỗi"},
  };
  for (const auto& c : cases) {
    CliTools tools(env(c.login, c.play));
    auto r = tools.ask(c.provider, "default", "r", "p", cancel_);
    ASSERT_FALSE(r) << c.provider << " " << c.play;
    EXPECT_EQ(r.error().code, c.code) << c.provider << " " << c.play;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_TRUE(temp_dir_empty()) << c.play;
  }
  EXPECT_EQ(CliTools(env()).ask("codex_cli", "-m", "r", "p", cancel_).error().message,
            "Tên model không hợp lệ");
}

TEST_F(AiCli, CancelKillsTheToolAndTheHelperHoldingItsOutputAndRemovesTheFolder) {
  CliTools tools(env("subscription", "grandchild"));
  std::optional<Result<std::string>> result;
  std::thread asking([&] { result = tools.ask("claude_cli", "default", "r", "p", cancel_); });
  fs::path helper_file = record_path().string() + ".helper";
  for (int i = 0; i < 2000 && !fs::exists(helper_file); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(fs::exists(helper_file));
  std::this_thread::sleep_for(50ms);
  pid_t helper = 0;
  std::ifstream(helper_file) >> helper;
  ASSERT_GT(helper, 0);
  fs::path dir = record()["cwd"].get<std::string>();
  EXPECT_TRUE(fs::exists(dir));

  cancel_ = true;
  asking.join();
  ASSERT_TRUE(result && !*result);
  EXPECT_EQ(result->error().to_json(), cancelled_error().to_json());
  EXPECT_TRUE(testing::process_ends(helper));
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(AiCli, WithoutAnyToolEachIsReportedMissing) {
  CliEnv bare = env();
  bare.shell = "/bin/false";
  bare.path = "";
  CliTools tools(bare);
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const CliStatus& s : tools.status_all()) all.push_back(to_json(s));
  EXPECT_EQ(all.dump(),
            R"j([{"provider":"claude_cli","label":"Gói Claude (Claude Code)","installed":false,)j"
            R"j("path":null,"loggedIn":null,"plan":null,"detail":"Chưa cài lệnh `claude`"},)j"
            R"j({"provider":"codex_cli","label":"Gói ChatGPT (Codex)","installed":false,)j"
            R"j("path":null,"loggedIn":null,"plan":null,"detail":"Chưa cài lệnh `codex`"},)j"
            R"j({"provider":"agy_cli","label":"Gói Google (Antigravity)","installed":false,)j"
            R"j("path":null,"loggedIn":null,"plan":null,"detail":"Chưa cài lệnh `agy`"}])j");
  auto r = tools.ask("agy_cli", "default", "r", "p", cancel_);
  EXPECT_EQ(r.error().code, ErrorCode::E_NO_KEY);
  EXPECT_EQ(r.error().message, "Chưa cài Gói Google (Antigravity) trên máy này");
}

TEST(AiCliClassify, TheFirstMatchingWordsDecide) {
  struct Case {
    const char* out;
    const char* err;
    ErrorCode code;
  } cases[] = {
      {"Rate Limit exceeded", "", ErrorCode::E_QUOTA},
      {"", "HTTP 429", ErrorCode::E_QUOTA},
      {"please LOGIN again (quota)", "", ErrorCode::E_QUOTA},
      {"Not logged in", "", ErrorCode::E_NO_KEY},
      {"", "401 Unauthorized", ErrorCode::E_NO_KEY},
      {"something broke", "", ErrorCode::E_PROVIDER},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_failure("codex_cli", c.out, c.err).code, c.code) << c.out << c.err;
  EXPECT_EQ(classify_failure("agy_cli", "boom", "").message, "Gói Google (Antigravity) báo lỗi");
  EXPECT_TRUE(classify_failure("agy_cli", "boom", "").retryable);
}

}  // namespace
}  // namespace tav::ai_cli
