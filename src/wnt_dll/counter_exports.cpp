// Entry points of the counter function: each takes a handle of kind 6.
#include <algorithm>

#include "wnt_dll/counter_function.h"
#include "wnt_dll/handle_check.h"

using zyn::kArrayCapacity;
using zyn::ResultBadHandle;
using namespace zyn::dll;

namespace {

// Gives the counter object when the handle is of the counter kind and null otherwise, which every
// entry point below turns into ResultBadHandle before it looks at any other argument.
CounterFunction* counter_of(ZynHandle handle) { return object_of_kind<CounterFunction>(handle, kKindCounter); }

// The five start entry points share this and differ only in the function code; Start needs control
// access and refuses, with ResultOutOfRange, a start at or beyond the channel count or a count
// above it.
ZynResult start(ZynHandle handle, uint32_t start_channel, uint32_t channel_count, uint32_t function) {
  CounterFunction* counter = counter_of(handle);
  if (counter == nullptr) return ResultBadHandle;
  return counter->Start(start_channel, channel_count, function);
}

}  // namespace

extern "C" {

ZYN_API ZynResult ZynCounterReset(ZynHandle handle, uint32_t start_channel, uint32_t channel_count) {
  CounterFunction* counter = counter_of(handle);
  if (counter == nullptr) return ResultBadHandle;
  return counter->CounterReset(start_channel, channel_count);
}

// Uses function code 1; the driver's answer to the start is returned as it comes.
ZYN_API ZynResult ZynCounterStart(ZynHandle handle, uint32_t start_channel, uint32_t channel_count) {
  return start(handle, start_channel, channel_count, kCounterGeneric);
}

ZYN_API ZynResult ZynCounterRead(ZynHandle handle, uint32_t start_channel, uint32_t channel_count, uint32_t* values,
                                 uint32_t* extra) {
  CounterFunction* counter = counter_of(handle);
  if (counter == nullptr) return ResultBadHandle;
  // `extra` is optional and only cleared, up to kArrayCapacity words; values then gets the
  // adjusted count, e.g. 8 channels, start 10, count 3 read channels 2 to 4 with
  // ResultWarnAdjusted.
  if (extra != nullptr) std::fill_n(extra, std::min<uint32_t>(channel_count, kArrayCapacity), 0u);
  return counter->CounterRead(start_channel, channel_count, values);
}

ZYN_API ZynResult ZynEventCountStart(ZynHandle handle, uint32_t start_channel, uint32_t channel_count) {
  return start(handle, start_channel, channel_count, kCounterEventCounting);
}

// The counter counts down from all ones, so each count is the inverted record value; a channel
// whose record is not valid reads 0.
ZYN_API ZynResult ZynEventCountRead(ZynHandle handle, uint32_t start_channel, uint32_t channel_count,
                                    uint32_t* counts) {
  CounterFunction* counter = counter_of(handle);
  if (counter == nullptr) return ResultBadHandle;
  return counter->EventCountRead(start_channel, channel_count, counts);
}

ZYN_API ZynResult ZynTimerPulseStart(ZynHandle handle, uint32_t start_channel, uint32_t channel_count) {
  return start(handle, start_channel, channel_count, kCounterTimerPulse);
}

// Each of the count periods must be at least 2 ticks of 25 ns, or the call gives
// ResultValueNotAllowed and sends nothing.
ZYN_API ZynResult ZynTimerPulseSetPeriod(ZynHandle handle, uint32_t start_channel, uint32_t channel_count,
                                         const uint32_t* ticks) {
  CounterFunction* counter = counter_of(handle);
  if (counter == nullptr) return ResultBadHandle;
  return counter->TimerPulseSetPeriod(start_channel, channel_count, ticks);
}

ZYN_API ZynResult ZynFrequencyMeasureStart(ZynHandle handle, uint32_t start_channel, uint32_t channel_count) {
  return start(handle, start_channel, channel_count, kCounterFrequency);
}

// Read from the measurement registers without a request: 2000 ticks high plus low give 1 / (2000 ×
// 25 ns) = 20 kHz.
ZYN_API ZynResult ZynFrequencyMeasureRead(ZynHandle handle, uint32_t start_channel, uint32_t channel_count,
                                          double* hertz) {
  CounterFunction* counter = counter_of(handle);
  if (counter == nullptr) return ResultBadHandle;
  return counter->FrequencyMeasureRead(start_channel, channel_count, hertz);
}

ZYN_API ZynResult ZynPwmInStart(ZynHandle handle, uint32_t start_channel, uint32_t channel_count) {
  return start(handle, start_channel, channel_count, kCounterPulseWidth);
}

// Both arrays are required and get seconds (ticks × 25 ns), 0 where no valid measurement exists.
ZYN_API ZynResult ZynPwmInRead(ZynHandle handle, uint32_t start_channel, uint32_t channel_count, double* high_periods,
                               double* low_periods) {
  CounterFunction* counter = counter_of(handle);
  if (counter == nullptr) return ResultBadHandle;
  return counter->PwmInRead(start_channel, channel_count, high_periods, low_periods);
}

}  // extern "C"
