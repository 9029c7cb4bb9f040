// Handwriting recognition: a PNG of strokes in, the recognised text, up to
// three whole-text readings, a confidence and the time taken out. Size and
// emptiness are checked before the engine is called; the engine's failures
// become the product's own errors and its own text never reaches the user.
// At most `running` recognitions run at once and `waiting` more queue for a
// turn; beyond that a call is refused as busy.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/ocr.h"

namespace tav::handwriting {

using OJson = nlohmann::ordered_json;

inline constexpr std::size_t kMaxPngBytes = 16 * 1024 * 1024;

struct Capabilities {
  std::string platform;
  std::string local_engine;
  bool supports_vietnamese_local;
  bool supports_top_candidates;
  bool supports_smart_script_native;
};
OJson to_json(const Capabilities& caps);

struct Recognition {
  std::string text;
  std::vector<std::string> candidates;
  double confidence = 0;
  std::string engine;
  std::uint64_t latency_ms = 0;
};
OJson to_json(const Recognition& r);

// Calls the engine (language correction off in formula mode) and reads its
// reply leniently: every member optional, unknown ones ignored. A failure is
// the engine's failure text or the reason its reply could not be read.
std::expected<Recognition, std::string> recognize_png_bytes(const platform::ocr::Engine& engine,
                                                            std::string_view png, bool formula);

// The user-facing error for an engine failure text.
AppError map_failure(std::string_view failure);

class Recognizer {
 public:
  // `has_vietnamese` tells whether the engine's Vietnamese data is present.
  Recognizer(platform::ocr::Engine engine, std::function<bool()> has_vietnamese, unsigned running = 2,
             unsigned waiting = 4);

  Capabilities capabilities() const;
  Result<Recognition> recognize(std::string_view png, bool formula);

  struct Load {
    unsigned running, waiting;
  };
  // Recognitions running and waiting now, for monitoring.
  Load load();

 private:
  // Takes a turn, waiting while all are taken and a waiting place is free.
  Status enter();
  void leave();

  platform::ocr::Engine engine_;
  std::function<bool()> has_vietnamese_;
  const unsigned max_running_, max_waiting_;
  std::mutex mutex_;
  std::condition_variable turn_;
  unsigned running_ = 0;  // guarded by mutex_
  unsigned waiting_ = 0;  // guarded by mutex_
};

// The recogniser over the local Tesseract data.
std::shared_ptr<Recognizer> make_tesseract_recognizer();

}  // namespace tav::handwriting
