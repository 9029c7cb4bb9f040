#include "platform/reading_order.h"

#include <algorithm>

namespace tav::platform::ocr {

std::vector<std::size_t> reading_order(const std::vector<LineBox>& boxes, double row_gap) {
  std::vector<std::size_t> by_centre(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) by_centre[i] = i;
  auto centre = [&](std::size_t i) { return boxes[i].top + boxes[i].height / 2; };
  std::ranges::stable_sort(by_centre, [&](std::size_t a, std::size_t b) { return centre(a) < centre(b); });
  // Rows grow from their first (highest) line: a line joins the row when its
  // centre lies within `row_gap` of that line's centre.
  std::vector<std::size_t> row(boxes.size());
  std::size_t current = 0;
  for (std::size_t k = 0, first = 0; k < by_centre.size(); ++k) {
    if (k > 0 && centre(by_centre[k]) - centre(by_centre[first]) > row_gap) {
      ++current;
      first = k;
    }
    row[by_centre[k]] = current;
  }
  std::vector<std::size_t> order = by_centre;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    if (row[a] != row[b]) return row[a] < row[b];
    return boxes[a].left < boxes[b].left;
  });
  return order;
}

}  // namespace tav::platform::ocr
