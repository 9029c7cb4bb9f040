// Every file-system call a save or a restore makes is failed in turn; after
// each failure the lesson must still load as the last successfully saved
// document or the one before it, byte for byte.
#include <gtest/gtest.h>

#include <set>

#include "fault_fs.h"
#include "lesson_docs.h"

namespace fs = std::filesystem;
using namespace tav;

namespace {

const std::string kId = "les_faults";

struct Revisions {
  TempDir data;
  fs::path dir = data.path / "lessons" / kId;
  std::string a = lesson_doc(kId, "a"), b = lesson_doc(kId, "b"), c = lesson_doc(kId, "c", 3);

  // lesson.json = b, lesson.prev.json = a
  Revisions() {
    EXPECT_TRUE(storage::save_lesson(data.path, kId, a));
    EXPECT_TRUE(storage::save_lesson(data.path, kId, b));
  }
  std::string loaded() {
    auto l = storage::load_lesson(data.path, kId);
    EXPECT_TRUE(l) << l.error().text();
    return l ? l->json : "";
  }
};

template <class T>
Status status_of(const Result<T>& r) {
  if (r) return {};
  return fail(r.error());
}

std::string step_name(const FaultFs::Call& call) {
  return call.op + " " + call.path.filename().string();
}

// Runs `operation` with the k-th file-system call failing, for every k until
// the operation makes fewer than k calls; `check` sees the outcome and the
// failed call. Returns the names of the failed steps.
template <class Operation, class Check>
std::set<std::string> fail_each_call(int error, Operation operation, Check check) {
  std::set<std::string> steps;
  for (int k = 0;; ++k) {
    Revisions r;
    FaultFs faults;
    faults.fail_at = k;
    faults.error = error;
    Status outcome;
    {
      platform::ScopedFs scoped(faults);
      outcome = operation(r);
    }
    if (static_cast<int>(faults.calls.size()) <= k) break;
    std::string step = step_name(faults.calls[k]);
    steps.insert(step);
    SCOPED_TRACE("failed step " + std::to_string(k) + ": " + step);
    check(r, outcome);
    // The lesson keeps working: a later save succeeds and is what loads.
    std::string d = lesson_doc(kId, "d");
    EXPECT_TRUE(storage::save_lesson(r.data.path, kId, d));
    EXPECT_EQ(r.loaded(), d);
  }
  return steps;
}

}  // namespace

TEST(SaveFaults, EveryFailedStepKeepsTheLastSavedDocument) {
  for (int error : {EIO, ENOSPC}) {
    SCOPED_TRACE(error == EIO ? "EIO" : "ENOSPC");
    auto steps = fail_each_call(
        error, [](Revisions& r) -> Status { return status_of(storage::save_lesson(r.data.path, kId, r.c)); },
        [&](Revisions& r, const Status& outcome) {
          std::string now = r.loaded();
          if (outcome) {
            EXPECT_EQ(now, r.c);
            return;
          }
          EXPECT_EQ(outcome.error().code, error == ENOSPC ? ErrorCode::E_FULL : ErrorCode::E_IO);
          EXPECT_EQ(now, r.b) << "a failed save leaves lesson.json alone";
          std::string prev = slurp(r.dir / "lesson.prev.json");
          EXPECT_TRUE(prev == r.a || prev == r.b);
        });
    // The enumeration reached every step of a save.
    for (const char* step : {"open_write lesson.json.tmp", "write lesson.json.tmp", "sync lesson.json.tmp",
                             "write lesson.prev.json.tmp", "sync lesson.prev.json.tmp", "rename lesson.prev.json",
                             "rename lesson.json", "sync " /* the lesson directory */})
      EXPECT_TRUE(std::ranges::any_of(steps, [&](const std::string& s) { return s.starts_with(step); })) << step;
  }
}

TEST(SaveFaults, DiskFullWhileWritingReportsFullAndChangesNoRevision) {
  Revisions r;
  FaultFs faults;
  faults.error = ENOSPC;
  faults.fail_op = "write";
  faults.fail_suffix = "lesson.json.tmp";
  auto before_current = slurp(r.dir / "lesson.json"), before_prev = slurp(r.dir / "lesson.prev.json");
  Result<std::string> saved;
  {
    platform::ScopedFs scoped(faults);
    saved = storage::save_lesson(r.data.path, kId, r.c);
  }
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, ErrorCode::E_FULL);
  EXPECT_TRUE(saved.error().retryable);
  EXPECT_EQ(saved.error().message, "Ổ đĩa đã đầy, chưa lưu được dữ liệu");
  EXPECT_EQ(slurp(r.dir / "lesson.json"), before_current);
  EXPECT_EQ(slurp(r.dir / "lesson.prev.json"), before_prev);
  EXPECT_EQ(r.loaded(), r.b);
}

TEST(RestoreFaults, EveryFailedStepKeepsALoadableRevision) {
  auto steps = fail_each_call(
      EIO, [](Revisions& r) -> Status { return status_of(storage::restore_prev(r.data.path, kId)); },
      [](Revisions& r, const Status& outcome) {
        std::string now = r.loaded();
        if (outcome) {
          EXPECT_EQ(now, r.a);
          // The displaced revision is kept: as the previous one, or set aside
          // when it could not be read.
          EXPECT_TRUE(slurp(r.dir / "lesson.prev.json") == r.b || slurp(r.dir / "lesson.corrupt.json") == r.b);
        } else {
          EXPECT_TRUE(now == r.a || now == r.b) << now;
        }
      });
  for (const char* step : {"write lesson.prev.json.tmp", "rename lesson.prev.json", "write lesson.json.tmp",
                           "rename lesson.json"})
    EXPECT_TRUE(steps.count(step)) << step;
}

TEST(LoadFaults, AFailedLoadNeverReplacesTheCurrentDocument) {
  fail_each_call(
      EIO, [](Revisions& r) -> Status { return status_of(storage::load_lesson(r.data.path, kId)); },
      [](Revisions& r, const Status&) { EXPECT_EQ(r.loaded(), r.b); });
}
