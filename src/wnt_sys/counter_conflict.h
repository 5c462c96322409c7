#pragma once
// Which counter functions may run together on one counter channel.
//
// A function may start on a counter when the counter is idle, or when the
// function does not already run there and neither it nor anything running is
// exclusive. So event counting, frequency measurement and pulse-width input can
// be stacked on one counter (each start reprograms the block), while a timer
// pulse needs an idle counter and keeps every other function off it.
#include <cstdint>

#include "common/counter_state.h"

namespace zyn::sys {

constexpr bool counter_function_may_start(std::uint32_t running_set, std::uint32_t function_bit) {
  if (running_set == 0) return true;
  return (running_set & function_bit) == 0 && ((running_set | function_bit) & kRunningExclusive) == 0;
}

static_assert(counter_function_may_start(0, kRunningTimerPulse));
static_assert(counter_function_may_start(kRunningEventCount, kRunningFrequency));
static_assert(!counter_function_may_start(kRunningEventCount, kRunningEventCount));
static_assert(!counter_function_may_start(kRunningFrequency, kRunningTimerPulse));
static_assert(!counter_function_may_start(kRunningTimerPulse, kRunningPwmIn));

}  // namespace zyn::sys
