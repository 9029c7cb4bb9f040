// libFuzzer target over the backup restore: every input is a package file.
// Reading it must never crash or hang; a package that passes every check is
// restored into a fresh data directory, no file may be written outside it,
// and every lesson the restore indexed must load from disk afterwards.
//
// Most mutations work on the package's entries rather than its bytes: one
// entry's content or name is changed and the manifest's checksums are
// recomputed, so that the mutated index and documents get past the SHA-256
// check to the parsing and writing behind it. The rest mutate the raw bytes,
// for the ZIP reader and the checksum check themselves.
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/crypto.h"
#include "platform/fs.h"
#include "services/backup.h"
#include "services/index_db.h"
#include "services/storage.h"

namespace fs = std::filesystem;

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

// --- Where files may be written -------------------------------------------

const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "tavella-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    return fs::canonical(pattern);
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

// The real file system, except that any call that creates, changes or
// removes a file outside `root` aborts: a write anywhere else on the machine
// is a finding, wherever it lands.
class ConfinedFs : public tav::platform::Fs {
 public:
  explicit ConfinedFs(fs::path root) : root_(std::move(root)) {}

  tav::Status create_dirs(const fs::path& dir) override { return Fs::create_dirs(inside(dir)); }
  tav::Result<int> open(const fs::path& path, tav::platform::OpenMode mode) override {
    return Fs::open(mode == tav::platform::OpenMode::read ? path : inside(path), mode);
  }
  tav::Status rename(const fs::path& from, const fs::path& to) override {
    return Fs::rename(inside(from), inside(to));
  }
  tav::Status link(const fs::path& from, const fs::path& to) override { return Fs::link(from, inside(to)); }
  tav::Result<int> open_unnamed(const fs::path& dir) override { return Fs::open_unnamed(inside(dir)); }
  tav::Status link_unnamed(int fd, const fs::path& to) override { return Fs::link_unnamed(fd, inside(to)); }
  tav::Status remove_file(const fs::path& path) override { return Fs::remove_file(inside(path)); }
  tav::Status remove_tree(const fs::path& path) override { return Fs::remove_tree(inside(path)); }

 private:
  // `path` when it resolves (through any links that exist) to `root_` or below it.
  const fs::path& inside(const fs::path& path) const {
    fs::path resolved = fs::weakly_canonical(fs::absolute(path));
    auto [r, p] = std::mismatch(root_.begin(), root_.end(), resolved.begin(), resolved.end());
    if (r != root_.end()) {
      fprintf(stderr, "restore wrote outside the data directory: %s\n", resolved.c_str());
      abort();
    }
    return path;
  }

  fs::path root_;
};

// --- Packages as lists of entries -------------------------------------------

struct Entry {
  std::string name;
  std::string bytes;
};

// The entries of a ZIP archive in memory; nothing when it is not one.
std::optional<std::vector<Entry>> unzip(const std::uint8_t* data, std::size_t size) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  if (!source) return std::nullopt;
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);
    return std::nullopt;
  }
  std::vector<Entry> entries;
  bool ok = true;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; ok && i < count; ++i) {
    zip_stat_t st;
    const char* name = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    // Sizes are bounded so that a small input cannot unpack into gigabytes here.
    ok = name && zip_stat_index(archive, i, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size <= 64 * size + 4096;
    zip_file_t* file = ok ? zip_fopen_index(archive, i, 0) : nullptr;
    if (!file) break;
    Entry e{name, std::string(st.size, '\0')};
    ok = zip_fread(file, e.bytes.data(), st.size) == static_cast<zip_int64_t>(st.size);
    zip_fclose(file);
    entries.push_back(std::move(e));
  }
  ok = ok && entries.size() == static_cast<std::size_t>(count);
  zip_discard(archive);
  if (!ok) return std::nullopt;
  return entries;
}

// A ZIP archive of `entries`, stored uncompressed so that raw mutations
// reach the content too.
std::optional<std::string> zip_up(const std::vector<Entry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    if (buffer) zip_source_free(buffer);
    return std::nullopt;
  }
  zip_source_keep(buffer);
  for (const Entry& e : entries) {
    zip_source_t* content = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
    zip_int64_t index = content ? zip_file_add(archive, e.name.c_str(), content, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      if (content) zip_source_free(content);
      continue;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  std::optional<std::string> out;
  if (zip_close(archive) != 0) {
    zip_discard(archive);
  } else if (zip_source_open(buffer) == 0) {
    zip_source_seek(buffer, 0, SEEK_END);
    std::string bytes(static_cast<std::size_t>(zip_source_tell(buffer)), '\0');
    zip_source_seek(buffer, 0, SEEK_SET);
    if (zip_source_read(buffer, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size()))
      out = std::move(bytes);
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return out;
}

// Rewrites the manifest's list of files with every other entry's checksum
// and size, keeping its other members; a manifest that is not a JSON object
// is left as it is.
void reseal(std::vector<Entry>& entries) {
  auto manifest = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.name == "manifest.json"; });
  if (manifest == entries.end()) return;
  auto doc = nlohmann::ordered_json::parse(manifest->bytes, nullptr, false);
  if (!doc.is_object()) return;
  auto files = nlohmann::ordered_json::array();
  for (const Entry& e : entries)
    if (&e != &*manifest)
      files.push_back({{"path", e.name}, {"sha256", tav::platform::sha256_hex(e.bytes)}, {"bytes", e.bytes.size()}});
  doc["files"] = std::move(files);
  // A name that is not UTF-8 is listed with replacement characters, and so is not listed.
  manifest->bytes = doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Mutates `text` in place with libFuzzer's own byte mutations.
void mutate_text(std::string& text, std::size_t room) {
  std::size_t size = text.size();
  text.resize(size + room);
  text.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(text.data()), size, text.size()));
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(std::uint8_t* data, size_t size, size_t max_size, unsigned seed) {
  std::minstd_rand random(seed);
  auto entries = unzip(data, size);
  if (!entries || entries->empty() || random() % 8 == 0) return LLVMFuzzerMutate(data, size, max_size);

  std::size_t pick = random() % entries->size();
  bool manifest_content = false;
  switch (random() % 8) {
    case 0:  // a new name: the path checks and the lesson ids behind them
      mutate_text((*entries)[pick].name, 16);
      break;
    case 1:  // one entry fewer
      entries->erase(entries->begin() + static_cast<std::ptrdiff_t>(pick));
      break;
    case 2: {  // the same content a second time, under a changed name
      Entry copy = (*entries)[pick];
      mutate_text(copy.name, 16);
      entries->push_back(std::move(copy));
      break;
    }
    default:
      manifest_content = (*entries)[pick].name == "manifest.json";
      mutate_text((*entries)[pick].bytes, 256);
      break;
  }
  // A mutated manifest keeps the checksums it has.
  if (!manifest_content) reseal(*entries);
  auto package = zip_up(*entries);
  if (!package || package->size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, package->data(), package->size());
  return package->size();
}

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
  // A lesson the library already has: the seed's copy of it comes back renamed.
  fs::create_directories(data_dir / "lessons" / "les_fuzz_a");
  auto db = tav::IndexDb::open_in_memory();
  if (!db) abort();
  tav::Result<tav::backup::RestoreSummary> restored;
  {
    ConfinedFs confined(data_dir);
    tav::platform::ScopedFs scoped(confined);
    restored = tav::backup::restore(*db, data_dir, package, 1);
  }
  // Only the package and the data directory may exist in the work folder.
  if (count_outside(dir, data_dir) != 1) abort();
  // What the restore indexed is on disk and loads.
  if (restored) {
    auto lessons = db->list_lessons(std::nullopt);
    if (!lessons) abort();
    for (const auto& meta : *lessons)
      if (!tav::storage::load_lesson(data_dir, meta.id)) abort();
  }
  fs::remove_all(data_dir);
  return 0;
}
