// libFuzzer target over the backup restore: every input is a package file.
// Reading it must never crash or hang; a package that passes every check is
// restored into a fresh data directory, and nothing may appear outside it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/zip.h"
#include "services/backup.h"
#include "services/index_db.h"

namespace fs = std::filesystem;

namespace {

const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "tavella-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    return fs::path(pattern);
  }();
  return dir;
}

// Every path below `root` except those below `skip`.
std::size_t count_outside(const fs::path& root, const fs::path& skip) {
  std::size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& dir = work_dir();
  fs::path package = dir / "input.tavellabackup";
  {
    std::ofstream out(package, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto zip = tav::platform::ZipReader::open(package);
  if (!zip || !tav::backup::verify(*zip)) return 0;

  fs::path data_dir = dir / "data";
  fs::remove_all(data_dir);
  auto db = tav::IndexDb::open_in_memory();
  if (!db) abort();
  (void)tav::backup::restore(*db, data_dir, package, 1);
  // Only the package and the data directory may exist in the work folder.
  if (count_outside(dir, data_dir) != 1) abort();
  fs::remove_all(data_dir);
  return 0;
}
