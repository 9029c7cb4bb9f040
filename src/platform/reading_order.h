// The order in which recognised lines are read: rows top to bottom, left to
// right within a row.
#pragma once

#include <cstddef>
#include <vector>

namespace tav::platform::ocr {

// A recognised line's box in picture fractions (origin top left).
struct LineBox {
  double left, top, width, height;
};
// Reading order: lines whose vertical centres lie within `row_gap` of the
// picture height of a row's first line share that row; rows top to bottom,
// left to right within a row. Returns indexes into `boxes`.
std::vector<std::size_t> reading_order(const std::vector<LineBox>& boxes, double row_gap = 0.04);

}  // namespace tav::platform::ocr
