/*
 * Tests for id validation, lesson directory paths, atomic file writes and application start-up,
 * partly in process and partly by running the built binary. The write_atomic tests install a
 * FaultFs through ScopedFs, so one chosen file-system call fails while the rest behave normally.
 * The start-up tests either call AppState::open on a temporary directory with an in-memory secret
 * store, or launch the binary with its data home set to a temporary directory. They then check the
 * exit status, standard error and the files left behind.
 */
#include "services/state.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>

#include "support.h"

namespace tav {
namespace {

using testing::FaultFs;
using testing::FsOp;
using testing::TempDir;

// Reads the whole file as bytes. If the file cannot be opened, the stream yields nothing and the
// result is an empty string.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sorts the bare file names, because directory iteration order is unspecified and the tests
// compare against fixed vectors.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The length boundary is exact: 128 characters pass and 129 fail. Separators, a lone dot, a space,
// non-ASCII letters and an embedded NUL are all refused. Every refusal carries the same code and
// message and is not retryable.
TEST(ValidateId, AcceptsOnlyShortAsciiIds) {
  struct Case {
    std::string id;
    bool ok;
  } cases[] = {
      {"les_0123456789abcdef0123", true}, {"a", true}, {std::string(128, 'x'), true},
      {"A-b_9", true},                    {"", false}, {std::string(129, 'x'), false},
      {"../etc", false},                  {"a/b", false}, {"a b", false},
      {"bài", false},                     {std::string("a\0b", 3), false}, {".", false},
  };
  for (const auto& c : cases) {
    auto r = validate_id(c.id);
    EXPECT_EQ(r.has_value(), c.ok) << c.id;
    if (!r) {
      EXPECT_EQ(r.error().code, ErrorCode::E_ID);
      EXPECT_EQ(r.error().message, "Mã không hợp lệ");
      EXPECT_FALSE(r.error().retryable);
    }
  }
  // lesson_dir joins data, lessons and the id, and refuses "..", so validation runs before the
  // join.
  EXPECT_EQ(*lesson_dir("/data", "les_1"), "/data/lessons/les_1");
  EXPECT_FALSE(lesson_dir("/data", ".."));
}

// ".tmp" is appended after the existing extension. A name with no extension gets ".bin.tmp", so
// "notes" becomes "notes.bin.tmp".
TEST(WriteAtomic, TemporaryNameAddsTmpToTheExtension) {
  EXPECT_EQ(platform::temp_path_for("/d/lesson.prev.json"), "/d/lesson.prev.json.tmp");
  EXPECT_EQ(platform::temp_path_for("/d/lesson.json"), "/d/lesson.json.tmp");
  EXPECT_EQ(platform::temp_path_for("/d/notes"), "/d/notes.bin.tmp");
}

TEST(WriteAtomic, ReplacesTheFileAndCreatesParents) {
  TempDir tmp;
  auto target = tmp / "a/b/file.json";
  ASSERT_TRUE(platform::write_atomic(target, "one"));
  ASSERT_TRUE(platform::write_atomic(target, "two"));
  EXPECT_EQ(read_all(target), "two");
  // Only the target remains, which shows the temporary file was renamed into place and not left
  // behind.
  EXPECT_EQ(names_in(tmp / "a/b"), std::vector<std::string>{"file.json"});
  // A bare relative name with no parent directory is refused rather than written into the working
  // directory.
  auto bare = platform::write_atomic("file.json", "x");
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().message, "Đường dẫn lưu không hợp lệ");
}

// Each case fails the first call of one operation. ENOSPC and EDQUOT map to E_FULL and every other
// error maps to E_IO, and all of them are retryable.
TEST(WriteAtomic, AFailureAtAnyStepLeavesTheTargetUnchanged) {
  struct Case {
    FsOp op;
    int err;
    ErrorCode code;
  } cases[] = {
      {FsOp::create_dirs, EACCES, ErrorCode::E_IO}, {FsOp::open, ENOSPC, ErrorCode::E_FULL},
      {FsOp::write, ENOSPC, ErrorCode::E_FULL},     {FsOp::write, EDQUOT, ErrorCode::E_FULL},
      {FsOp::sync, EIO, ErrorCode::E_IO},           {FsOp::close, EIO, ErrorCode::E_IO},
      {FsOp::rename, EXDEV, ErrorCode::E_IO},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    auto target = tmp / "lesson.json";
    // The baseline write happens before ScopedFs is installed, so it is not affected by the
    // injected failure.
    ASSERT_TRUE(platform::write_atomic(target, "old"));
    FaultFs faults;
    faults.fail_at(c.op, 1, c.err);
    platform::ScopedFs scoped(faults);
    auto r = platform::write_atomic(target, "new");
    ASSERT_FALSE(r) << static_cast<int>(c.op);
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().retryable, true);
    EXPECT_EQ(read_all(target), "old");
  }
}

// Start-up runs the real binary: exit status, standard error and the files left.
struct ProcessRun {
  // The child's exit code, or -1 when the shell did not exit normally.
  int status;
  // Standard error only; standard output is discarded by the command line.
  std::string err;
};

// The redirection "2>&1 >/dev/null" points standard error at the pipe first and then discards
// standard output. Blanking DISPLAY and WAYLAND_DISPLAY keeps the binary from finding a display,
// and timeout caps the run at ten seconds.
ProcessRun run_tavella(const std::filesystem::path& xdg, const std::string& args) {
  std::string cmd = "XDG_DATA_HOME='" + xdg.string() + "' DISPLAY= WAYLAND_DISPLAY= timeout 10 " +
                    TAVELLA_BIN + " " + args + " 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(AppStateOpen, FirstStartCreatesOnlyTheIndex) {
  TempDir tmp;
  auto data = tmp / "deep/app";
  auto state = AppState::open(data, std::make_unique<platform::MemorySecretStore>());
  ASSERT_TRUE(state) << state.error().text();
  EXPECT_EQ((*state)->index_path, data / "index.sqlite");
  // The AppState is destroyed before the directory is listed, so the check sees what remains once
  // it closes.
  state->reset();
  EXPECT_EQ(names_in(data), std::vector<std::string>{"index.sqlite"});
}

// The bytes are not a SQLite database, so open moves them aside unchanged and builds a fresh
// index.
TEST(AppStateOpen, AGarbageIndexIsSetAsideAndANewOneBuilt) {
  TempDir tmp;
  std::ofstream(tmp / "index.sqlite") << std::string(8192, '\x5a');
  auto state = AppState::open(tmp.path(), std::make_unique<platform::MemorySecretStore>());
  ASSERT_TRUE(state) << state.error().text();
  state->reset();
  auto names = names_in(tmp.path());
  ASSERT_EQ(names.size(), 2u);
  // After sorting, "index.corrupt-…" comes before "index.sqlite" because 'c' sorts before 's'.
  EXPECT_TRUE(names[0].starts_with("index.corrupt-") && names[0].ends_with(".sqlite")) << names[0];
  EXPECT_EQ(read_all(tmp / names[0]), std::string(8192, '\x5a'));
  EXPECT_EQ(names[1], "index.sqlite");
  // The new index is usable: a second start opens it without setting anything aside.
  ASSERT_TRUE(AppState::open(tmp.path(), std::make_unique<platform::MemorySecretStore>()));
  // Still two files, which shows the rebuilt index opened without being set aside.
  EXPECT_EQ(names_in(tmp.path()).size(), 2u);
}

TEST(AppStateOpen, ABlockedDataDirectoryFailsWithTheStartupLine) {
  TempDir tmp;
  // A regular file occupies the name the data directory would take, so creating that directory
  // fails.
  std::ofstream(tmp / "app.tavella.Tavella") << "not a directory";
  ProcessRun r = run_tavella(tmp.path(), "--serve");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Tavella không khởi chạy được: E_IO: Lỗi đọc ghi tệp\n");
}

TEST(Main, VersionAndHelp) {
  TempDir tmp;
  std::string cmd = std::string(TAVELLA_BIN) + " --version";
  FILE* p = popen(cmd.c_str(), "r");
  // One byte is held back so the buffer stays zero-terminated; the comparison uses n anyway.
  char buf[128] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(std::string(buf, n), "Tavella 2.0.0-beta.2\n");
  // --help exits with 0 and an unknown flag exits with 2, the same status as the usage error.
  EXPECT_EQ(run_tavella(tmp.path(), "--help").status, 0);
  EXPECT_EQ(run_tavella(tmp.path(), "--bogus").status, 2);
}

TEST(AppStateDb, APoisonedLockAnswersBusy) {
  TempDir tmp;
  auto state = AppState::open(tmp.path(), std::make_unique<platform::MemorySecretStore>());
  ASSERT_TRUE(state);
  try {
    // The guard is destroyed while the exception unwinds, which poisons the database lock.
    auto guard = (*state)->db();
    ASSERT_TRUE(guard);
    throw std::runtime_error("holder dies");
  } catch (const std::runtime_error&) {
  }
  // A poisoned lock makes db() return a retryable E_BUSY instead of handing out the connection
  // again.
  auto again = (*state)->db();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, ErrorCode::E_BUSY);
  EXPECT_TRUE(again.error().retryable);
  EXPECT_EQ(again.error().message, "Thư viện đang bận, hãy thử lại");
}

}  // namespace
}  // namespace tav
