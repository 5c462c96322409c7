#pragma once
// One counter block of window 1.
//
// Writing the command register with bit 0 clears the block's results; with
// bit 1 it starts the block with the mode, input/output configuration and load
// value programmed before, and the clock filter given in the command; without
// bit 1 it stops the block. A started block either emits a timer pulse
// (configuration value 4: high for the high half-period, low for the low
// half-period, in 25 ns ticks, starting high) or watches its input: it counts
// down from the load value on every rising edge (falling with configuration
// bit 7) while its gate lets it (mode bit 4, inverted by mode bit 7), and it
// measures the input: the last high and low phase in 25 ns ticks, the edges of
// the last 1/64 s, and a status whose bit 8 says no complete period was seen
// since the start and bit 9 that the input has not moved for 2^32 ticks. The
// clock filter hides an input whose phases are shorter than its value in ticks.
// The results are written to the image as soon as they change, so a client
// reading the mapped window sees them current.
#include <cstddef>
#include <cstdint>

#include "platform/board/input_signal.h"
#include "platform/board/register_image.h"

namespace zyn::board {

class CounterBlock {
 public:
  CounterBlock(RegisterImage& io, std::size_t index);

  // Brings count and measurements up to `now`; `input` held since the last call.
  void advance(Picoseconds now, const InputSignal& input);
  // The input changed at `now` from `before` to `after`.
  void input_switched(Picoseconds now, const InputSignal& before, const InputSignal& after);
  // `count` pulses at `now` away from the input's present level and back.
  void pulses(Picoseconds now, std::uint64_t count);
  void set_gate(bool level) { gate_level_ = level; }
  // The command register was written (the image holds the new value).
  void command_written(Picoseconds now);

  InputSignal timer_output() const;
  // A started counter that is no timer: its count follows its input as time passes.
  bool counts_input() const { return running_ && !timer_; }

 private:
  InputSignal visible(const InputSignal& input) const;
  bool gate_open() const;
  void count_down(std::uint64_t edges);
  void count_edges(Picoseconds from, Picoseconds to, const InputSignal& signal);
  void measure(Picoseconds now, const InputSignal& signal);
  void edge_event(Picoseconds now, bool rising);
  void clear_results();
  void start(Picoseconds now, std::uint32_t command);
  void publish();
  std::uint32_t reg(std::uint32_t offset) const;

  RegisterImage& io_;
  std::uint32_t base_;

  bool running_ = false;
  bool timer_ = false;
  bool gate_level_ = true;
  std::uint32_t mode_ = 0;
  std::uint32_t io_config_ = 0;
  std::uint32_t load_ = 0;
  Picoseconds filter_ = 0;
  Picoseconds timer_high_ = 0;
  Picoseconds timer_low_ = 0;
  Picoseconds started_at_ = 0;
  Picoseconds updated_to_ = 0;

  std::uint32_t count_ = 0;
  std::uint64_t open_window_ = 0;
  std::uint64_t open_window_edges_ = 0;
  std::uint32_t edge_count_ = 0;
  Picoseconds measure_from_ = 0;
  Picoseconds last_edge_ = 0;
  bool have_high_ = false;
  bool have_low_ = false;
  std::uint32_t high_ticks_ = 0;
  std::uint32_t low_ticks_ = 0;
  std::uint32_t status_ = 0;
};

}  // namespace zyn::board
