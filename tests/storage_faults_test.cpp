// Every file-system call a save, a restore or a load makes is failed in
// turn; after each failure the lesson must still load as the last
// successfully saved document or the one before it, byte for byte.
#include <gtest/gtest.h>

#include "lesson_docs.h"

namespace fs = std::filesystem;
using namespace tav;
using tav::testing::FaultFs;
using tav::testing::FsOp;

namespace {

const std::string kId = "les_faults";

constexpr FsOp kAllOps[] = {FsOp::create_dirs,  FsOp::open,         FsOp::write,       FsOp::read,
                            FsOp::sync,         FsOp::close,        FsOp::rename,      FsOp::link,
                            FsOp::open_unnamed, FsOp::link_unnamed, FsOp::same_file,   FsOp::remove_file,
                            FsOp::remove_tree,  FsOp::stat,         FsOp::list_dir};

// How the lesson's files lie when the faulted call starts.
enum class Layout {
  saved,      // lesson.json = b, lesson.prev.json = a
  tmp_left,   // lesson.json gone, lesson.json.tmp = c (a save cut short), lesson.prev.json = a
  prev_left,  // lesson.json gone, lesson.prev.json = a
};

struct Revisions {
  TempDir data;
  fs::path dir = data.path() / "lessons" / kId;
  std::string a = lesson_doc(kId, "a"), b = lesson_doc(kId, "b"), c = lesson_doc(kId, "c", 3);
  std::map<std::string, std::string> initial;

  explicit Revisions(Layout layout = Layout::saved) {
    EXPECT_TRUE(storage::save_lesson(data.path(), kId, a));
    EXPECT_TRUE(storage::save_lesson(data.path(), kId, b));
    if (layout != Layout::saved) fs::remove(dir / "lesson.json");
    if (layout == Layout::tmp_left) spit(dir / "lesson.json.tmp", c);
    initial = snapshot(dir);
  }
  std::string loaded() {
    auto l = storage::load_lesson(data.path(), kId);
    EXPECT_TRUE(l) << l.error().text();
    return l ? l->json : "";
  }
};

template <class T>
Status status_of(const Result<T>& r) {
  if (r) return {};
  return fail(r.error());
}

// Runs `operation` once per file-system call it makes, that call failing
// with `error`, and hands each outcome to `check`. Returns how many calls
// of each operation were failed. Without `hard_links` every link fails.
template <class Operation, class Check>
std::map<FsOp, int> fail_each_call(int error, Layout layout, Operation operation, Check check,
                                   bool hard_links = true) {
  FaultFs counter;
  if (!hard_links) counter.without_links();
  {
    Revisions r(layout);
    platform::ScopedFs scoped(counter);
    (void)operation(r);
  }
  std::map<FsOp, int> failed;
  for (FsOp op : kAllOps) {
    for (int n = 1; n <= counter.calls(op); ++n) {
      SCOPED_TRACE("operation " + std::to_string(static_cast<int>(op)) + ", call " + std::to_string(n));
      Revisions r(layout);
      FaultFs faults;
      if (!hard_links) faults.without_links();
      faults.fail_at(op, n, error);
      Status outcome;
      {
        platform::ScopedFs scoped(faults);
        outcome = operation(r);
      }
      EXPECT_TRUE(faults.fired());
      ++failed[op];
      check(r, outcome);
      // The lesson keeps working: a later save succeeds and is what loads.
      std::string d = lesson_doc(kId, "d");
      EXPECT_TRUE(storage::save_lesson(r.data.path(), kId, d));
      EXPECT_EQ(r.loaded(), d);
    }
  }
  return failed;
}

}  // namespace

TEST(SaveFaults, EveryFailedStepKeepsTheLastSavedDocument) {
  // The previous revision is a second name of the current file, or a copy of
  // it where the file system has no hard links.
  for (auto [error, hard_links] : {std::pair{EIO, true}, {ENOSPC, true}, {EIO, false}, {ENOSPC, false}}) {
    SCOPED_TRACE(std::string(error == EIO ? "EIO" : "ENOSPC") + (hard_links ? "" : ", no hard links"));
    auto failed = fail_each_call(
        error, Layout::saved, [](Revisions& r) { return status_of(storage::save_lesson(r.data.path(), kId, r.c)); },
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
        },
        hard_links);
    // Creating the temporary files (named or not), writing, flushing (files
    // and directory), naming the new file, linking or copying to the previous
    // revision and the renames were all failed.
    EXPECT_GE(failed[FsOp::open], hard_links ? 2 : 4);
    EXPECT_EQ(failed[FsOp::write], hard_links ? 1 : 2);
    EXPECT_EQ(failed[FsOp::link], 1);
    EXPECT_EQ(failed[FsOp::open_unnamed], 1);
    EXPECT_EQ(failed[FsOp::link_unnamed], hard_links ? 1 : 0);
    EXPECT_EQ(failed[FsOp::same_file], hard_links ? 1 : 0);
    EXPECT_GE(failed[FsOp::sync], 3);
    EXPECT_EQ(failed[FsOp::rename], 2);
  }
}

TEST(SaveFaults, DiskFullWhileWritingReportsFullAndChangesNoRevision) {
  Revisions r;
  FaultFs faults;
  faults.fail_at(FsOp::write, 1, ENOSPC);  // lesson.json.tmp
  auto before_current = slurp(r.dir / "lesson.json"), before_prev = slurp(r.dir / "lesson.prev.json");
  Result<std::string> saved;
  {
    platform::ScopedFs scoped(faults);
    saved = storage::save_lesson(r.data.path(), kId, r.c);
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
  auto failed = fail_each_call(
      EIO, Layout::saved, [](Revisions& r) { return status_of(storage::restore_prev(r.data.path(), kId)); },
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
  EXPECT_EQ(failed[FsOp::write], 2);
  EXPECT_EQ(failed[FsOp::rename], 2);
}

TEST(LoadFaults, AFailedReadIsARetryableIoErrorAndChangesNothing) {
  // A current file that cannot be read at the moment is not damaged: calling
  // it so would make the page offer to restore the previous revision and set
  // the good file aside.
  auto failed = fail_each_call(
      EIO, Layout::saved, [](Revisions& r) { return status_of(storage::load_lesson(r.data.path(), kId)); },
      [](Revisions& r, const Status& outcome) {
        if (!outcome) {
          EXPECT_EQ(outcome.error().code, ErrorCode::E_IO) << outcome.error().text();
          EXPECT_TRUE(outcome.error().retryable);
        }
        EXPECT_EQ(snapshot(r.dir), r.initial);
        EXPECT_EQ(r.loaded(), r.b);
      });
  EXPECT_GE(failed[FsOp::open], 1);
  EXPECT_GE(failed[FsOp::read], 1);
}

TEST(LoadFaults, ARecoveryCutShortKeepsTheNewestCopyOnDisk) {
  // The load writes here: the temporary copy is renamed to lesson.json, or
  // the previous revision is written there. A failed step is reported, and
  // never lets an older copy take the place of a newer one.
  struct Case {
    const char* name;
    Layout layout;
    std::string Revisions::*newest;
    int writes;  // write calls the recovery makes
  } cases[] = {{"temporary copy", Layout::tmp_left, &Revisions::c, 0},
               {"previous revision", Layout::prev_left, &Revisions::a, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto failed = fail_each_call(
        EIO, k.layout, [](Revisions& r) { return status_of(storage::load_lesson(r.data.path(), kId)); },
        [&](Revisions& r, const Status& outcome) {
          const std::string& newest = r.*k.newest;
          if (outcome) {
            EXPECT_EQ(slurp(r.dir / "lesson.json"), newest);
            EXPECT_FALSE(fs::exists(r.dir / "lesson.json.tmp"));
          } else {
            EXPECT_EQ(outcome.error().code, ErrorCode::E_IO) << outcome.error().text();
          }
          EXPECT_EQ(slurp(r.dir / "lesson.prev.json"), r.a);
          EXPECT_EQ(r.loaded(), newest);
        });
    EXPECT_GE(failed[FsOp::stat], 2);
    EXPECT_GE(failed[FsOp::read], 1);
    EXPECT_EQ(failed[FsOp::write], k.writes);
    EXPECT_GE(failed[FsOp::rename], 1);
  }
}

TEST(SaveFaults, ALeftoverSecondNameOfTheCurrentFileIsNeverWrittenThrough) {
  // A save killed while keeping the previous revision can leave
  // lesson.prev.json.tmp as a second name of lesson.json. A later process,
  // which has not stored that lesson itself, checks the current file and
  // writes it to the previous revision through that temporary name: a full
  // disk then must not cut the current file short.
  struct Case {
    const char* name;
    int failed_write;
    std::function<Status(const fs::path& data, const std::string& id)> run;
  } cases[] = {
      {"save", 2,
       [](const fs::path& data, const std::string& id) {
         return status_of(storage::save_lesson(data, id, lesson_doc(id, "c")));
       }},
      {"restore", 1,
       [](const fs::path& data, const std::string& id) { return status_of(storage::restore_prev(data, id)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir data;
    std::string id = std::string("les_leftover_") + c.name;
    fs::path dir = data.path() / "lessons" / id;
    fs::create_directories(dir);
    std::string a = lesson_doc(id, "a");
    spit(dir / "lesson.json", a);
    spit(dir / "lesson.prev.json", lesson_doc(id, "z"));
    fs::create_hard_link(dir / "lesson.json", dir / "lesson.prev.json.tmp");
    FaultFs faults;
    faults.fail_at(FsOp::write, c.failed_write, ENOSPC);
    Status outcome;
    {
      platform::ScopedFs scoped(faults);
      outcome = c.run(data.path(), id);
    }
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, ErrorCode::E_FULL);
    EXPECT_EQ(slurp(dir / "lesson.json"), a);
  }
}
