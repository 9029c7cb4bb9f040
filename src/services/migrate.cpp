#include "services/migrate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "services/assets.h"
#include "services/text.h"

namespace tav::migrate {
namespace {

using tav::member;

const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// String member or the default.
std::string s(const Json& obj, std::string_view key, std::string_view def) {
  const Json* v = member(obj, key);
  return v && v->is_string() ? v->get<std::string>() : std::string(def);
}

// Number member (any JSON number) as a double, or the default.
double num(const Json& obj, std::string_view key, double def) {
  const Json* v = member(obj, key);
  return v && v->is_number() ? v->get<double>() : def;
}

bool boolean(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  return v && v->is_boolean() && v->get<bool>();
}

// Only non-negative integer numbers count; floats (even 2.0) do not.
std::optional<std::uint64_t> unsigned_field(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::uint64_t> unsigned_field(FastValue obj, std::string_view key) {
  std::uint64_t v;
  auto found = member(obj, key);
  if (!found || found->get_uint64().get(v) != simdjson::SUCCESS) return std::nullopt;
  return v;
}

template <class Doc>
Result<std::uint64_t> version_of(const Doc& doc) {
  if (auto v = unsigned_field(doc, "schemaVersion")) return *v;
  if (auto v = unsigned_field(doc, "version")) return *v;
  return fail(AppError::corrupt("Sổ không có trường phiên bản"));
}

// Two decimals, halves away from zero.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// A copy of an array member, or an empty array when absent or not an array.
const Json& array_or_empty(const Json& obj, std::string_view key) {
  static const Json empty = Json::array();
  const Json* v = member(obj, key);
  return v && v->is_array() ? *v : empty;
}

constexpr std::array<std::string_view, 6> kFreeTextKeys{"title", "latex", "label",
                                                        "text",  "name",  "recognizedText"};

constexpr std::array<std::string_view, 8> kSampleRoster{"An",    "Bình", "Chi",   "Dũng",
                                                        "Giang", "Hà",   "Khánh", "Linh"};

struct Context {
  AssetSink& sink;
  std::uint64_t dropped = 0;
};

// The AssetRef value for a data URL, nothing for other text; an undecodable
// data URL is counted as dropped.
Result<std::optional<Json>> data_url_to_asset(std::string_view text, Context& ctx) {
  if (text.size() <= 4 || !text.starts_with("data:")) return std::optional<Json>{};
  auto decoded = assets::decode_data_url(text);
  if (!decoded) {
    ++ctx.dropped;
    return std::optional<Json>{};
  }
  TAV_ASSIGN(Json ref, ctx.sink.put(decoded->bytes, decoded->mime));
  return std::optional<Json>(std::move(ref));
}

// Converts a string member holding a data URL; nothing when it is absent,
// not a string or does not convert.
Result<std::optional<Json>> asset_member(const Json& obj, std::string_view key, Context& ctx) {
  const Json* v = member(obj, key);
  if (!v || !v->is_string()) return std::optional<Json>{};
  return data_url_to_asset(v->get_ref<const std::string&>(), ctx);
}

Json migrate_stroke(const Json& st) {
  Json points = Json::array();
  double lo_x = std::numeric_limits<double>::max(), lo_y = lo_x;
  double hi_x = -std::numeric_limits<double>::max(), hi_y = hi_x;
  const Json& src = array_or_empty(st, "points");
  for (const Json& p : src) {
    double x = num(p, "x", 0), y = num(p, "y", 0);
    double pressure = std::clamp(num(p, "pressure", 0.5), 0.0, 1.0);
    points.push_back(round2(x));
    points.push_back(round2(y));
    points.push_back(round2(pressure));
    // fmin/fmax skip NaN; the box uses the unrounded values.
    lo_x = std::fmin(lo_x, x);
    lo_y = std::fmin(lo_y, y);
    hi_x = std::fmax(hi_x, x);
    hi_y = std::fmax(hi_y, y);
  }
  Json bbox = src.empty() ? Json::array({0.0, 0.0, 0.0, 0.0})
                          : Json::array({round2(lo_x), round2(lo_y), round2(hi_x), round2(hi_y)});
  return Json{{"id", s(st, "id", "st")},          {"tool", s(st, "tool", "pen")},
              {"color", s(st, "color", "#0f172a")}, {"width", num(st, "width", 2)},
              {"layer", s(st, "layer", "base")},    {"points", std::move(points)},
              {"bbox", std::move(bbox)}};
}

Json migrate_shape(const Json& sh) {
  Json out{{"id", s(sh, "id", "sh")},
           {"kind", s(sh, "kind", "line")},
           {"color", s(sh, "color", "#0f172a")},
           {"width", num(sh, "width", 2)},
           {"layer", s(sh, "layer", "base")},
           {"dashed", boolean(sh, "dashed")},
           {"points", Json::array({num(sh, "x1", 0), num(sh, "y1", 0), num(sh, "x2", 0),
                                   num(sh, "y2", 0)})}};
  if (const Json* fill = member(sh, "fill"); fill && fill->is_string()) out["fill"] = *fill;
  return out;
}

std::string font_style(const Json& item) {
  std::string v = s(item, "fontStyle", "");
  if (v == "chalk") return "pangolin";
  if (v == "handwriting") return "patrick";
  return "print";
}

std::string engine_used(const Json& item) {
  std::string v = s(item, "engineUsed", "");
  if (v == "byok-ai") return "byok_ai";
  if (v == "windows-ocr") return "winrt_ocr";
  if (v == "apple-vision") return "apple_vision";
  return "manual";
}

Json migrate_beautified(const Json& item) {
  Json strokes = Json::array();
  for (const Json& st : array_or_empty(item, "originalStrokes")) strokes.push_back(migrate_stroke(st));
  const Json* latex = member(item, "latex");
  const Json* candidates = member(item, "candidates");
  return Json{{"id", s(item, "id", "bt")},
              {"x", num(item, "x", 0)},
              {"y", num(item, "y", 0)},
              {"width", num(item, "width", 100)},
              {"height", num(item, "height", 40)},
              {"text", s(item, "text", "")},
              {"latex", latex ? *latex : Json(nullptr)},
              {"isFormula", boolean(item, "isFormula")},
              {"fontStyle", font_style(item)},
              {"fontSize", num(item, "fontSize", 22)},
              {"color", s(item, "color", "#0f172a")},
              {"candidates", candidates ? *candidates : Json::array()},
              {"engineUsed", engine_used(item)},
              {"originalStrokes", std::move(strokes)}};
}

std::string paper(const Json& page) {
  std::string v = s(page, "paper", "white");
  if (v == "blackboard") return "blackboard";
  if (v == "grid") return "grid_5mm";
  if (v == "dots") return "dots_5mm";
  return "white";
}

Result<Json> migrate_images(const Json& page, Context& ctx) {
  Json out = Json::array();
  for (const Json& im : array_or_empty(page, "images")) {
    TAV_ASSIGN(std::optional<Json> asset, asset_member(im, "dataUrl", ctx));
    if (!asset) continue;
    Json item{{"id", s(im, "id", "im")},       {"x", num(im, "x", 0)},
              {"y", num(im, "y", 0)},          {"width", num(im, "width", 100)},
              {"height", num(im, "height", 100)}, {"asset", std::move(*asset)}};
    if (const Json* label = member(im, "label"); label && label->is_string()) item["label"] = *label;
    out.push_back(std::move(item));
  }
  return out;
}

Result<Json> migrate_three_d(const Json& page, Context& ctx) {
  Json out = Json::array();
  for (const Json& item : array_or_empty(page, "threeDItems")) {
    if (!item.is_object()) {
      out.push_back(item);
      continue;
    }
    Json copy = item;
    copy.erase("glbDataUrl");
    TAV_ASSIGN(std::optional<Json> asset, asset_member(item, "glbDataUrl", ctx));
    if (asset) copy["modelAsset"] = std::move(*asset);
    out.push_back(std::move(copy));
  }
  return out;
}

// The member copied whatever its type, or an empty array when absent.
Json copy_or_empty(const Json& page, std::string_view key) {
  const Json* v = member(page, key);
  return v ? *v : Json::array();
}

Result<Json> migrate_page(const Json& page, Context& ctx) {
  TAV_ASSIGN(std::optional<Json> background, asset_member(page, "backgroundPdfUrl", ctx));
  Json strokes = Json::array(), shapes = Json::array(), beautified = Json::array();
  for (const Json& st : array_or_empty(page, "strokes")) strokes.push_back(migrate_stroke(st));
  for (const Json& sh : array_or_empty(page, "shapes")) shapes.push_back(migrate_shape(sh));
  for (const Json& b : array_or_empty(page, "beautifiedItems")) beautified.push_back(migrate_beautified(b));
  TAV_ASSIGN(Json images, migrate_images(page, ctx));
  TAV_ASSIGN(Json three_d, migrate_three_d(page, ctx));
  Json out{{"id", s(page, "id", "pg")},
           {"name", s(page, "name", "Trang")},
           {"width", num(page, "width", 1280)},
           {"height", num(page, "height", 820)},
           {"paper", paper(page)},
           {"backgroundAsset", background ? std::move(*background) : Json(nullptr)},
           {"strokes", std::move(strokes)},
           {"shapes", std::move(shapes)},
           {"texts", copy_or_empty(page, "texts")},
           {"beautifiedItems", std::move(beautified)},
           {"images", std::move(images)},
           {"threeDItems", std::move(three_d)},
           {"webVideos", copy_or_empty(page, "webVideos")}};
  if (const Json* slide = member(page, "slideContent")) out["slideContent"] = *slide;
  return out;
}

// Visible tool: its settings without the visibility flag; hidden: null.
Json stem_tool(const Json* tool) {
  if (!tool || !boolean(*tool, "visible")) return nullptr;
  Json copy = tool->is_object() ? *tool : Json::object();
  copy.erase("visible");
  return copy;
}

const Json& nested(const Json& doc, std::string_view a, std::string_view b) {
  static const Json none;
  const Json* outer = member(doc, a);
  const Json* inner = outer ? member(*outer, b) : nullptr;
  return inner ? *inner : none;
}

// The picker's names, trimmed and non-empty; a list made only of the
// built-in sample names is sample data and gives nothing.
std::vector<std::string> students(const Json& doc) {
  std::vector<std::string> names;
  for (const Json& v : array_or_empty(nested(doc, "classroom", "picker"), "students")) {
    if (!v.is_string()) continue;
    std::string name(text::trim(v.get_ref<const std::string&>()));
    if (!name.empty()) names.push_back(std::move(name));
  }
  bool all_samples = std::ranges::all_of(
      names, [](const std::string& n) { return std::ranges::find(kSampleRoster, n) != kSampleRoster.end(); });
  if (all_samples) names.clear();
  return names;
}

}  // namespace

Result<std::uint64_t> detect_version(const Json& doc) { return version_of(doc); }
Result<std::uint64_t> detect_version(FastValue doc) { return version_of(doc); }

Status ensure_supported(std::uint64_t version) {
  if (version == 0) return fail(AppError::corrupt("Phiên bản sổ không hợp lệ"));
  if (version >= 3)
    return fail(AppError{ErrorCode::E_VERSION,
                         "Sổ được tạo bởi phiên bản Tavella mới hơn, hãy cập nhật ứng dụng", false, {}}
                    .with_num("schemaVersion", static_cast<double>(version)));
  return {};
}

Status validate_v2(FastValue doc, std::optional<std::string_view> source) {
  TAV_ASSIGN(std::uint64_t version, detect_version(doc));
  TAV_TRY(ensure_supported(version));
  if (version != 2) return fail(AppError::input("Chỉ ghi sổ ở schema v2"));
  simdjson::dom::array pages;
  if (auto v = member(doc, "pages"); !v || v->get_array().get(pages) != simdjson::SUCCESS)
    return fail(AppError::input("Sổ thiếu danh sách trang"));
  if (pages.begin() == pages.end()) return fail(AppError::input("Sổ phải có ít nhất 1 trang"));
  if (!text_of(member(doc, "id"))) return fail(AppError::input("Sổ thiếu mã"));
  for (FastValue page : pages) {
    auto strokes = member(page, "strokes");
    if (!text_of(member(page, "id")) || !strokes || !strokes->is_array())
      return fail(AppError::input("Trang trong sổ thiếu mã hoặc danh sách nét"));
  }
  if ((!source || may_hold_base64_marker(*source)) && has_embedded_data_url(doc))
    return fail(AppError::input("Sổ v2 không được nhúng dữ liệu base64, hãy dùng assets/"));
  auto classroom = member(doc, "classroom");
  auto picker = classroom ? member(*classroom, "picker") : std::nullopt;
  if (picker && member(*picker, "students"))
    return fail(AppError::input("Sổ v2 không được chứa danh sách học sinh"));
  return {};
}

bool may_hold_base64_marker(std::string_view text) {
  constexpr std::string_view kMarker = ";base64,";
  for (auto at = text.find(';'); at != std::string_view::npos; at = text.find(';', at + 1))
    if (text.substr(at).starts_with(kMarker)) return true;
  // Inside a string every backslash opens a two-character escape (or a
  // longer \u one), so the search resumes after it.
  for (auto at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 2))
    if (at + 1 < text.size() && text[at + 1] == 'u') return true;
  return false;
}

bool has_embedded_data_url(FastValue value, std::optional<std::string_view> key) {
  using simdjson::dom::element_type;
  switch (value.type()) {
    case element_type::OBJECT: {
      simdjson::dom::object fields = value.get_object().value_unsafe();
      for (auto field : fields)
        if (has_embedded_data_url(field.value, field.key)) return true;
      return false;
    }
    case element_type::ARRAY: {
      simdjson::dom::array items = value.get_array().value_unsafe();
      for (FastValue v : items)
        if (has_embedded_data_url(v, key)) return true;
      return false;
    }
    case element_type::STRING: {
      if (key && std::ranges::find(kFreeTextKeys, *key) != kFreeTextKeys.end()) return false;
      std::string_view text = value.get_string().value_unsafe();
      return text.size() > 4 && text.starts_with("data:") && text.find(";base64,") != std::string_view::npos;
    }
    default:
      return false;
  }
}

Result<Migration> migrate_v1_to_v2(const Json& doc, AssetSink& sink) {
  TAV_ASSIGN(std::uint64_t version, detect_version(doc));
  if (version != 1) return fail(AppError::input("Chỉ chuyển được sổ phiên bản 1"));
  const Json* pages = member(doc, "pages");
  if (!pages || !pages->is_array()) return fail(AppError::corrupt("Sổ v1 thiếu danh sách trang"));
  if (pages->empty()) return fail(AppError::corrupt("Sổ v1 không có trang nào"));

  Context ctx{sink};
  Json new_pages = Json::array();
  for (const Json& page : *pages) {
    TAV_ASSIGN(Json migrated, migrate_page(page, ctx));
    new_pages.push_back(std::move(migrated));
  }
  const Json* infinite = member(doc, "infiniteBoard");
  TAV_ASSIGN(Json board, migrate_page(infinite ? *infinite : Json{{"id", "pg_inf"}, {"name", "Bảng vô hạn"}}, ctx));

  const Json* tools = member(doc, "stemTools");
  Json stem = Json::object();
  for (const char* name : {"ruler", "protractor", "compass", "axes2d"})
    stem[name] = stem_tool(tools ? member(*tools, name) : nullptr);

  const Json& timer = nested(doc, "classroom", "timer");
  const Json& picker = nested(doc, "classroom", "picker");
  std::uint64_t last_page = new_pages.size() - 1;
  Json out{{"schemaVersion", std::uint64_t{2}},
           {"id", s(doc, "id", "lesson")},
           {"title", s(doc, "title", "Sổ chưa đặt tên")},
           {"mode", s(doc, "mode", "paged")},
           {"activePageIndex", std::min(last_page, unsigned_field(doc, "activePageIndex").value_or(0))},
           {"updatedAtMs", unsigned_field(doc, "updatedAt").value_or(0)},
           {"pages", std::move(new_pages)},
           {"infiniteBoard", std::move(board)},
           {"stemTools", std::move(stem)},
           {"classroomTimer", Json{{"visible", boolean(timer, "visible")},
                                   {"x", num(timer, "x", 40)},
                                   {"y", num(timer, "y", 40)},
                                   {"initialSec", num(timer, "initialSeconds", 300)},
                                   {"remainingSec", num(timer, "secondsLeft", 300)},
                                   {"endsAtMs", nullptr}}},
           {"classroomPicker", Json{{"visible", boolean(picker, "visible")},
                                    {"x", num(picker, "x", 40)},
                                    {"y", num(picker, "y", 160)}}}};
  return Migration{students(doc), std::move(out), ctx.dropped};
}

}  // namespace tav::migrate
