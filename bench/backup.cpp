// Backup benchmark driver, one step per process so that each step's peak
// memory is its own:
//   bench_backup generate <data-dir> <lessons> <total-bytes>
//   bench_backup export <data-dir> <package>
//   bench_backup restore <package> <data-dir>
// Each prints "<step> <wall-seconds> <cpu-seconds> <peak-rss-MiB>".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/crypto.h"
#include "services/backup.h"
#include "services/library.h"
#include "services/state.h"

namespace {

namespace fs = std::filesystem;
using tav::platform::Path;

[[noreturn]] void die(const char* what, const tav::AppError& e) {
  std::fprintf(stderr, "%s: %s\n", what, e.text().c_str());
  std::exit(1);
}

void report(const char* step, std::chrono::steady_clock::time_point start) {
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto secs = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  std::printf("%s %.2f %.2f %.1f\n", step, s, secs(ru.ru_utime) + secs(ru.ru_stime),
              ru.ru_maxrss / 1024.0);
}

// Writes `size` bytes made by `fill` in 1 MiB pieces under its content hash.
template <class Fill>
void write_asset(const Path& lesson, std::uint64_t size, const char* ext, Fill fill) {
  Path dir = lesson / "assets";
  fs::create_directories(dir);
  Path tmp = dir / "incoming.tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  tav::platform::Sha256 sha;
  std::string piece;
  for (std::uint64_t done = 0; done < size; done += piece.size()) {
    piece = fill(std::min<std::uint64_t>(size - done, 1 << 20));
    sha.update(piece);
    std::fwrite(piece.data(), 1, piece.size(), f);
  }
  std::fclose(f);
  fs::rename(tmp, dir / (sha.hex() + "." + ext));
}

// Lessons with about 40 % compressible JSON and 60 % random (already
// compressed) picture bytes.
void generate(const Path& data, int lessons, std::uint64_t total) {
  auto db = tav::IndexDb::open(data / "index.sqlite");
  if (!db) die("open", db.error());
  std::uint64_t per = total / lessons;
  for (int i = 0; i < lessons; ++i) {
    std::string id = "les_bench" + std::to_string(i);
    std::string doc = R"({"id":")" + id + R"(","pages":[{"id":"pg_1","strokes":[]}],)"
                      R"("schemaVersion":2,"title":"Bài )" + std::to_string(i) + R"("})";
    if (auto r = tav::library::save(*db, data, id, doc, std::nullopt, 1 + i); !r) die("save", r.error());
    Path dir = data / "lessons" / id;
    int n = 0;
    write_asset(dir, per * 4 / 10, "json", [&](std::uint64_t len) {
      std::string s;
      for (; s.size() < len; ++n)
        s += R"({"x":)" + std::to_string(n % 1000) + R"(,"label":"điểm A)" + std::to_string(n % 37) + "\"},";
      s.resize(len);
      return s;
    });
    write_asset(dir, per * 3 / 10, "png", [](std::uint64_t len) { return *tav::platform::random_bytes(len); });
    write_asset(dir, per * 3 / 10, "jpg", [](std::uint64_t len) { return *tav::platform::random_bytes(len); });
    // Refresh the row's asset bytes as a save after adding assets would.
    if (auto r = tav::library::save(*db, data, id, doc, std::nullopt, 1 + i); !r) die("save", r.error());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_backup generate|export|restore …\n");
    return 2;
  }
  std::string step = argv[1];
  auto start = std::chrono::steady_clock::now();
  if (step == "generate" && argc == 5) {
    generate(argv[2], std::atoi(argv[3]), std::strtoull(argv[4], nullptr, 10));
  } else if (step == "export") {
    auto db = tav::IndexDb::open(Path(argv[2]) / "index.sqlite");
    if (!db) die("open", db.error());
    auto r = tav::backup::export_library(*db, argv[2], argv[3], tav::now_ms());
    if (!r) die("export", r.error());
  } else if (step == "restore") {
    auto db = tav::IndexDb::open(Path(argv[3]) / "index.sqlite");
    if (!db) die("open", db.error());
    auto r = tav::backup::restore(*db, argv[3], argv[2], tav::now_ms());
    if (!r) die("restore", r.error());
  } else {
    return 2;
  }
  report(step.c_str(), start);
  return 0;
}
