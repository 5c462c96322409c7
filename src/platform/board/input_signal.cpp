/*
 * Computes a signal's level and edge counts arithmetically, without stepping through cycles.
 * Rising edges lie at origin + k * period and falling edges at origin + high + k * period.
 */
#include "platform/board/input_signal.h"

#include <algorithm>

namespace zyn::board {
namespace {

// Points first, first + period, ... at or before x.
std::uint64_t points_until(Picoseconds first, Picoseconds period, Picoseconds x) {
  // Example: first 10, period 4 and x 17 give 7 / 4 + 1 = 2 points, at 10 and 14.
  return x < first ? 0 : (x - first) / period + 1;
}

// The first of the points first + k * period (k >= 0) at or after t.
Picoseconds first_point_from(Picoseconds first, Picoseconds period, Picoseconds t) {
  if (t <= first) return first;
  // Rounds t - first up to a multiple of the period: first 10, period 4 and t 11 give 14.
  return first + (t - first + period - 1) / period * period;
}

}  // namespace

InputSignal InputSignal::steady(bool level) {
  InputSignal signal;
  signal.level_ = level;
  return signal;
}

InputSignal InputSignal::pulse_train(Picoseconds origin, Picoseconds high, Picoseconds low) {
  if (high == 0 || low == 0) return steady(high != 0);
  InputSignal signal;
  signal.periodic_ = true;
  signal.origin_ = origin;
  signal.high_ = high;
  signal.low_ = low;
  return signal;
}

bool InputSignal::level_at(Picoseconds t) const {
  if (!periodic_) return level_;
  // Before its origin, a periodic signal reads low.
  if (t < origin_) return false;
  return (t - origin_) % period() < high_;
}

std::uint64_t InputSignal::rising_edges(Picoseconds a, Picoseconds b) const {
  if (!periodic_ || b <= a) return 0;
  // Points at or before b minus points at or before a leaves the edges in (a, b].
  return points_until(origin_, period(), b) - points_until(origin_, period(), a);
}

std::uint64_t InputSignal::falling_edges(Picoseconds a, Picoseconds b) const {
  if (!periodic_ || b <= a) return 0;
  return points_until(origin_ + high_, period(), b) - points_until(origin_ + high_, period(), a);
}

Picoseconds InputSignal::first_rising_from(Picoseconds t) const { return first_point_from(origin_, period(), t); }

Picoseconds InputSignal::first_falling_from(Picoseconds t) const {
  return first_point_from(origin_ + high_, period(), t);
}

Picoseconds InputSignal::last_edge_until(Picoseconds t) const {
  if (t <= origin_) return origin_;
  const Picoseconds cycle_start = origin_ + (t - origin_) / period() * period();
  // Returns the current cycle's falling edge once t has reached it, and otherwise the cycle's
  // rising edge.
  return cycle_start + high_ <= t ? cycle_start + high_ : cycle_start;
}

}  // namespace zyn::board
