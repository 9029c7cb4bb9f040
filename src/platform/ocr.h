// On-device text recognition over Tesseract 5 (LSTM only; text in "vie", formulas in "vie+eng").
//
// The engine contract: PNG bytes and the language-correction flag in, one
// JSON text out, either {"text","candidates","confidence","engine"} or
// {"error": message}. The recognition service sees nothing else, so it is
// tested with a stand-in engine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::platform::ocr {

using Engine = std::function<std::string(std::string_view png, bool language_correction)>;

// Markers carried by failure texts the caller maps to its own errors.
inline constexpr std::string_view kTooLargeMarker = "E_TOO_LARGE";
inline constexpr std::string_view kLangUnavailableMarker = "E_LANG_UNAVAILABLE";

// Pictures wider or taller than this are refused before decoding.
inline constexpr std::uint32_t kMaxSide = 4096;

struct PngSize {
  std::uint32_t width;
  std::uint32_t height;
};
// Width and height from the PNG signature and header chunk; nothing when
// the bytes do not start like a PNG.
std::optional<PngSize> png_size(std::string_view bytes);

// The Debian data folder, or $TESSDATA_PREFIX when set.
std::filesystem::path default_data_dir();

// Engines are loaded on first use and kept: one configuration with the
// word dictionaries (language correction), one without. A call borrows an
// idle engine of its configuration (loading a new one when none is idle),
// so concurrent calls never share one; the caller bounds the concurrency.
class Tesseract {
 public:
  explicit Tesseract(std::filesystem::path data_dir = default_data_dir());
  ~Tesseract();
  Tesseract(const Tesseract&) = delete;
  Tesseract& operator=(const Tesseract&) = delete;

  // Whether the folder holds the Vietnamese data.
  bool has_vietnamese() const;
  // The engine contract; the reading runs on a thread of lower priority.
  std::string recognize_png(std::string_view png, bool language_correction);

 private:
  std::string read(std::string_view png, bool language_correction);
  struct Pool;
  std::filesystem::path data_dir_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace tav::platform::ocr
