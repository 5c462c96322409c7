#pragma once
// The start and count adjustment of reads over ports or channels: a start at
// or beyond the number of elements is taken modulo that number, a count above
// it is cut to it, and the range wraps: element i belongs to element
// (start + i) mod n. Writes and starts refuse such ranges instead.
//
// An adjusted range starts below n and counts at most n elements, so start + i
// stays below 2n: one compare and one subtraction wrap it, with no division on
// the per-element path.
#include <cstdint>

#include "common/result_code.h"

namespace zyn::dll {

// An element index below 2n brought below n.
constexpr std::uint32_t wrapped(std::uint32_t index, std::uint32_t n) { return index >= n ? index - n : index; }

struct AdjustedRange {
  std::uint32_t start;
  std::uint32_t count;
  bool adjusted;

  // The element of position i of the range among n elements.
  std::uint32_t element(std::uint32_t i, std::uint32_t n) const { return wrapped(start + i, n); }
  ResultCode result() const { return adjusted ? ResultWarnAdjusted : ResultOk; }
};

// n must be non-zero.
constexpr AdjustedRange adjust_range(std::uint32_t start, std::uint32_t count, std::uint32_t n) {
  AdjustedRange range{start, count, false};
  if (range.start >= n) {
    range.start %= n;
    range.adjusted = true;
  }
  if (range.count > n) {
    range.count = n;
    range.adjusted = true;
  }
  return range;
}

// Whether a range of a write or start lies inside n elements.
constexpr bool range_inside(std::uint32_t start, std::uint32_t count, std::uint32_t n) {
  return start < n && count <= n;
}

}  // namespace zyn::dll
