// The reading order, built with the debug standard library (checked
// iterators, and sorts that check their comparison is a strict weak order).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/reading_order.h"

using namespace tav::platform::ocr;

namespace {

TEST(ReadingOrder, RowsByCentreWithinTheGapThenLeftToRight) {
  using B = LineBox;
  // Centres 0.03 apart share a row: the left line first.
  EXPECT_EQ(reading_order({{0.6, 0.10, 0.2, 0.1}, {0.1, 0.13, 0.2, 0.1}}),
            (std::vector<std::size_t>{1, 0}));
  // 0.05 apart: two rows, the higher first.
  EXPECT_EQ(reading_order({{0.1, 0.15, 0.2, 0.1}, {0.6, 0.10, 0.2, 0.1}}),
            (std::vector<std::size_t>{1, 0}));

  // Random boxes: a permutation that never goes back up by more than the gap,
  // and that only goes back to the left when it goes down (a new row).
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<B> boxes;
  for (int i = 0; i < 500; ++i) boxes.push_back({unit(random), unit(random), 0.1, 0.02 + 0.05 * unit(random)});
  auto order = reading_order(boxes);
  std::vector<std::size_t> sorted = order;
  std::ranges::sort(sorted);
  for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
  auto centre = [&](std::size_t i) { return boxes[i].top + boxes[i].height / 2; };
  for (std::size_t k = 1; k < order.size(); ++k) {
    double rise = centre(order[k - 1]) - centre(order[k]);
    EXPECT_LE(rise, 0.04) << k;
    if (boxes[order[k]].left < boxes[order[k - 1]].left) {
      EXPECT_LT(rise, 0) << k;
    }
  }
}

}  // namespace
