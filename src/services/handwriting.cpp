/*
 * Wraps an OCR engine callback. recognize_png_bytes runs the engine and parses its JSON reply into
 * a Recognition, and map_failure turns the engine's failure text into an AppError by searching for
 * known markers. Recognizer bounds concurrency with two counters under one mutex and a condition
 * variable: at most max_running_ calls run, at most max_waiting_ block for a turn, and any further
 * caller gets a retryable E_BUSY at once. recognize checks the image size, takes a turn, runs and
 * gives the turn back on every exit. make_tesseract_recognizer shares one Tesseract instance
 * between both callbacks.
 */
#include "services/handwriting.h"

#include <chrono>

namespace tav::handwriting {

OJson to_json(const Capabilities& caps) {
  return OJson{{"platform", caps.platform},
               {"localEngine", caps.local_engine},
               {"supportsVietnameseLocal", caps.supports_vietnamese_local},
               {"supportsTopCandidates", caps.supports_top_candidates},
               {"supportsSmartScriptNative", caps.supports_smart_script_native}};
}

OJson to_json(const Recognition& r) {
  return OJson{{"text", r.text},
               {"candidates", r.candidates},
               {"confidence", r.confidence},
               {"engine", r.engine},
               {"latencyMs", r.latency_ms}};
}

std::expected<Recognition, std::string> recognize_png_bytes(const platform::ocr::Engine& engine,
                                                            std::string_view png, bool formula) {
  if (png.empty()) return std::unexpected("Ảnh đầu vào trống");
  auto start = std::chrono::steady_clock::now();
  // The flag passed is !formula, so correction is on for text and off for formulas.
  std::string raw = engine(png, !formula);
  // Parsing without exceptions: malformed text becomes a discarded value instead of throwing.
  OJson reply = OJson::parse(raw, nullptr, /*allow_exceptions=*/false);
  if (reply.is_discarded()) return std::unexpected("Không đọc được kết quả JSON từ bộ nhận dạng");
  if (!reply.is_object()) return std::unexpected("Kết quả của bộ nhận dạng không phải đối tượng JSON");
  // An "error" key wins over any text in the reply; a non-string error is dumped as JSON so the
  // caller still gets a string.
  if (auto e = reply.find("error"); e != reply.end())
    return std::unexpected(e->is_string() ? e->get<std::string>() : e->dump());

  Recognition out;
  // Returns the fallback when the key is missing or not a string, so a reply without "engine"
  // reports "tesseract".
  auto text = [&](const char* key, std::string fallback) {
    auto it = reply.find(key);
    return it != reply.end() && it->is_string() ? it->get<std::string>() : fallback;
  };
  out.text = text("text", "");
  if (auto c = reply.find("candidates"); c != reply.end() && c->is_array())
    for (const auto& item : *c)
      if (item.is_string()) out.candidates.push_back(item.get<std::string>());
  // A missing or non-numeric confidence leaves the Recognition default in place.
  if (auto c = reply.find("confidence"); c != reply.end() && c->is_number()) out.confidence = c->get<double>();
  out.engine = text("engine", "tesseract");
  // Latency covers both the engine call and the parsing.
  out.latency_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  return out;
}

// Markers are tested in order and the first match wins; any failure text that matches none becomes
// E_INPUT.
AppError map_failure(std::string_view failure) {
  if (failure.find(platform::ocr::kLangUnavailableMarker) != std::string_view::npos)
    return AppError{ErrorCode::E_LANG_UNAVAILABLE,
                    "Máy chưa cài dữ liệu nhận dạng chữ Tiếng Việt (gói tesseract-ocr-vie). Cài gói đó rồi "
                    "thử lại; nét viết gốc vẫn được giữ.",
                    false,
                    {}}
        .with_str("lang", "vi-VN");
  if (failure.find(platform::ocr::kTooLargeMarker) != std::string_view::npos)
    return AppError{ErrorCode::E_TOO_LARGE, "Ảnh nét viết quá lớn", false, {}};
  if (failure.find("chưa có OCR") != std::string_view::npos)
    return AppError{ErrorCode::E_UNSUPPORTED, "Nền tảng này chưa có OCR cục bộ", false, {}};
  return AppError{ErrorCode::E_INPUT, "Không nhận dạng được ảnh nét viết", false, {}};
}

Recognizer::Recognizer(platform::ocr::Engine engine, std::function<bool()> has_vietnamese, unsigned running,
                       unsigned waiting)
    : engine_(std::move(engine)),
      has_vietnamese_(std::move(has_vietnamese)),
      max_running_(running),
      max_waiting_(waiting) {}

Capabilities Recognizer::capabilities() const {
  return {.platform = "linux",
          .local_engine = "tesseract",
          .supports_vietnamese_local = has_vietnamese_(),
          .supports_top_candidates = true,
          .supports_smart_script_native = false};
}

Status Recognizer::enter() {
  std::unique_lock lock(mutex_);
  if (running_ < max_running_) {
    ++running_;
    return {};
  }
  // With max_waiting_ at 2 and two callers already blocked, a third returns E_BUSY without
  // waiting.
  if (waiting_ >= max_waiting_)
    return fail(AppError{ErrorCode::E_BUSY, "Đang nhận dạng nhiều vùng, hãy thử lại sau giây lát", true, {}});
  ++waiting_;
  // The predicate re-checks the count after spurious wakeups; waiting_ counts the caller only
  // while it is blocked.
  turn_.wait(lock, [&] { return running_ < max_running_; });
  --waiting_;
  ++running_;
  return {};
}

void Recognizer::leave() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  // Notifies after the mutex is released, and wakes one waiter because only one slot was freed.
  turn_.notify_one();
}

// A snapshot of both counters that can be stale as soon as the lock is released.
Recognizer::Load Recognizer::load() {
  std::lock_guard lock(mutex_);
  return {running_, waiting_};
}

Result<Recognition> Recognizer::recognize(std::string_view png, bool formula) {
  if (png.empty()) return fail(AppError{ErrorCode::E_INPUT, "Ảnh nét viết trống", false, {}});
  // Both checks run before enter, so an empty or oversized image never takes up a slot.
  if (png.size() > kMaxPngBytes) return fail(AppError{ErrorCode::E_TOO_LARGE, "Ảnh nét viết quá lớn", false, {}});
  TAV_TRY(enter());
  // Gives the turn back on every return after enter succeeded, including the error path; if enter
  // fails, leave is never called.
  struct Leave {
    Recognizer* r;
    ~Leave() { r->leave(); }
  } turn{this};
  auto result = recognize_png_bytes(engine_, png, formula);
  if (!result) return fail(map_failure(result.error()));
  return std::move(*result);
}

std::shared_ptr<Recognizer> make_tesseract_recognizer() {
  auto engine = std::make_shared<platform::ocr::Tesseract>();
  return std::make_shared<Recognizer>(
      [engine](std::string_view png, bool correction) { return engine->recognize_png(png, correction); },
      [engine] { return engine->has_vietnamese(); });
}

}  // namespace tav::handwriting
