#pragma once
// Register programming of one counter block of window 1: the values each
// function writes, taken from the counter's property arrays in the shared
// block; the reset sequence; the count value.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/counter_state.h"
#include "common/shared_block.h"

namespace zyn::sys {

// What a start writes, in this order: mode, input/output configuration, load
// (the high half-period of a timer pulse), the low half-period when there is
// one, and the command last, which sets the block going.
struct CounterProgram {
  std::uint32_t mode = 0;
  std::uint32_t io_config = 0;
  std::uint32_t load = 0;
  std::optional<std::uint32_t> low_half_period;
  std::uint32_t command = 0;
};

// The program of `function` (one the board runs, see running_bit()) on
// counter `counter` (below the block's 16 array entries).
CounterProgram counter_program(const DEVICE_SHARED_DATA& block, std::size_t counter, CounterFunction function);

void write_counter_program(void* io_window, std::size_t counter, const CounterProgram& program);

// Stops the counter and clears its results: command 0, read back, 1, read back.
void reset_counter_block(void* io_window, std::size_t counter);

std::uint32_t read_counter_value(const void* io_window, std::size_t counter);

}  // namespace zyn::sys
