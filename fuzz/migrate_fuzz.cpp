// libFuzzer target over the version-1 conversion as a lesson is opened: the
// text is read by both of the store's parsers (which must agree), and a
// version-1 document is converted with a sink that records its resources.
// Nothing may crash or hang, and a converted document must be written and
// read again within the nesting bound.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json.h"
#include "services/migrate.h"
#include "services/storage.h"

namespace {

using tav::migrate::Json;

// Stands in for the asset store: each resource becomes a reference naming
// its size and type.
class RecordingSink : public tav::migrate::AssetSink {
 public:
  tav::Result<Json> put(std::string_view bytes, std::string_view mime) override {
    return Json{{"assetHash", std::to_string(count_++)}, {"bytes", bytes.size()}, {"mime", mime}};
  }

 private:
  std::size_t count_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tav::FastJson fast(text);
  auto editable = tav::parse_json(text);
  // The fast view only ever refuses what the editable DOM also refuses, or
  // numbers beyond its range; where both read the text they agree.
  if (fast.ok() && !editable) abort();
  if (fast.ok() && tav::to_json(fast.root()) != *editable) abort();
  if (!editable) return 0;

  auto version = tav::migrate::detect_version(*editable);
  if (!version || *version != 1) return 0;
  RecordingSink sink;
  auto migrated = tav::migrate::migrate_v1_to_v2(*editable, sink);
  if (!migrated) return 0;
  std::string out = tav::storage::serialize(migrated->document);
  tav::FastJson again(out);
  if (!again.ok()) abort();
  auto pages = tav::member(again.root(), "pages");
  if (tav::migrate::detect_version(again.root()) != 2u || !pages || !pages->is_array()) abort();
  return 0;
}
