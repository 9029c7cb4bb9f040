// libFuzzer target over personal-data masking: any bytes give valid UTF-8,
// and masking the result again changes nothing (with and without names).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/pii.h"
#include "services/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tav::NameMask names({"Nguyễn Văn An", "Trần Thị Bình", "Đỗ Hà"});
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const tav::NameMask* mask : {static_cast<const tav::NameMask*>(nullptr), &names}) {
    std::string once = mask ? tav::scrub_with_names(input, *mask) : tav::scrub_pii(input);
    if (tav::text::valid_utf8(once) != once) abort();
    std::string twice = mask ? tav::scrub_with_names(once, *mask) : tav::scrub_pii(once);
    if (twice != once) abort();
  }
  return 0;
}
