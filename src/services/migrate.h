// The gatekeeper for lesson documents: which schema version a parsed document
// claims, whether this build handles it, whether a version-2 document may be
// stored, and the field-by-field conversion of a version-1 document (moving
// its embedded data URLs into the asset store through an AssetSink and lifting
// its in-document student list out). Works on generic JSON values; touches no
// files itself. Stateless.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "json.h"

namespace tav::migrate {

// Objects are std::maps, so serialised members come out in ascending byte order.
using Json = nlohmann::json;

// Receives one embedded resource and answers the AssetRef value that stands
// for it in the converted document.
class AssetSink {
 public:
  virtual ~AssetSink() = default;
  virtual Result<Json> put(std::string_view bytes, std::string_view mime) = 0;
};

struct Migration {
  std::vector<std::string> students;  // names lifted from the document
  Json document;                      // the version-2 document
  std::uint64_t dropped = 0;          // embedded resources that could not be decoded
};

// `schemaVersion`, else `version`, as a non-negative integer; E_CORRUPT when
// neither is one.
Result<std::uint64_t> detect_version(const Json& doc);
Result<std::uint64_t> detect_version(FastValue doc);
// 1 and 2 pass; 0 is E_CORRUPT; 3 and above E_VERSION (detail schemaVersion).
Status ensure_supported(std::uint64_t version);
// The checks every stored version-2 document passes, first failure returned.
// Given the text the document was parsed from, the walk for data URLs is
// skipped where that text cannot hold one.
Status validate_v2(FastValue doc, std::optional<std::string_view> source = std::nullopt);
// False only when no string decoded from the JSON text `text` can contain
// the ";base64," marker: the text holds neither the marker nor a \u escape
// (none of the marker's characters has a shorter escape).
bool may_hold_base64_marker(std::string_view text);
// True when a string anywhere in `value` is a base64 data URL, except under
// the free-text keys (title, latex, label, text, name, recognizedText).
bool has_embedded_data_url(FastValue value, std::optional<std::string_view> key = std::nullopt);
// Converts a version-1 document; a sink failure aborts the conversion (assets
// already stored stay).
Result<Migration> migrate_v1_to_v2(const Json& doc, AssetSink& sink);

}  // namespace tav::migrate
