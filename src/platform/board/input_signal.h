#pragma once
// The level on a counter input over time: held steady, or a periodic pulse
// train with a rising edge at its origin and then every period. Times are in
// picoseconds so that a train of any frequency keeps its exact period.
#include <cstdint>

namespace zyn::board {

using Picoseconds = std::uint64_t;

inline constexpr Picoseconds kPicosecondsPerTick = 25'000;  // one 40 MHz board tick

class InputSignal {
 public:
  static InputSignal steady(bool level);
  // A train whose high or low phase is empty is the steady level of the other phase.
  static InputSignal pulse_train(Picoseconds origin, Picoseconds high, Picoseconds low);

  bool periodic() const { return periodic_; }
  Picoseconds high() const { return high_; }
  Picoseconds low() const { return low_; }

  bool level_at(Picoseconds t) const;
  // Edges at times t with a < t <= b.
  std::uint64_t rising_edges(Picoseconds a, Picoseconds b) const;
  std::uint64_t falling_edges(Picoseconds a, Picoseconds b) const;
  std::uint64_t edges(Picoseconds a, Picoseconds b) const { return rising_edges(a, b) + falling_edges(a, b); }
  // Of a periodic signal: the first rising / falling edge at or after t, and the
  // last edge at or before t (the origin when t precedes every edge).
  Picoseconds first_rising_from(Picoseconds t) const;
  Picoseconds first_falling_from(Picoseconds t) const;
  Picoseconds last_edge_until(Picoseconds t) const;

 private:
  Picoseconds period() const { return high_ + low_; }

  bool periodic_ = false;
  bool level_ = false;
  Picoseconds origin_ = 0;
  Picoseconds high_ = 0;
  Picoseconds low_ = 0;
};

}  // namespace zyn::board
