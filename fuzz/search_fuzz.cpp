// libFuzzer target over the search query: any typed text becomes either no
// query or quoted prefix terms joined by AND (no operator, column or bare
// word of the user's), at most kMaxQueryTokens of them, and the index
// answers it without an error.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/index_db.h"

namespace {

// `"term"*` joined by " AND ", each term non-empty and free of quotes.
bool well_formed(std::string_view query) {
  int terms = 0;
  for (;;) {
    if (!query.starts_with('"')) return false;
    auto close = query.find('"', 1);
    if (close == std::string_view::npos || close == 1) return false;
    ++terms;
    query.remove_prefix(close + 1);
    if (!query.starts_with('*')) return false;
    query.remove_prefix(1);
    if (query.empty()) return terms <= tav::kMaxQueryTokens;
    if (!query.starts_with(" AND ")) return false;
    query.remove_prefix(5);
  }
}

tav::IndexDb& index() {
  static tav::IndexDb db = [] {
    auto opened = tav::IndexDb::open_in_memory();
    if (!opened) abort();
    const char* titles[] = {"Phương trình bậc hai", "Đạo hàm và ứng dụng", "AND OR NOT NEAR", "\"title\":*"};
    int n = 0;
    for (const char* title : titles) {
      tav::LessonMeta meta{.id = "les_" + std::to_string(n++), .title = title, .board_mode = "paged",
                           .paper_preset = "white"};
      if (!opened->upsert_lesson(meta, title)) abort();
    }
    return std::move(*opened);
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto query = tav::build_fts_query(text);
  if (query && !well_formed(*query)) abort();
  if (!index().search(text, 20)) abort();
  return 0;
}
