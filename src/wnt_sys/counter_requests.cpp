/*
 * Serves the counter requests through window 1 and the shared block. Property values go into the
 * block's per-counter arrays. A start checks and records the functions running on each counter,
 * then writes the register program built from those arrays. A read fills one record per counter
 * from the count registers, and a reset stops each counter and clears its records. Every bound
 * comes from the counter count in the extension's private model copy.
 */
#include "wnt_sys/counter_requests.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "common/board_registers.h"
#include "common/counter_property_arrays.h"
#include "common/counter_state.h"
#include "common/request_buffers.h"
#include "common/result_code.h"
#include "wnt_sys/counter_conflict.h"
#include "wnt_sys/counter_programming.h"

namespace zyn::sys {
namespace {

// The board's counter count, from the private copy of the model (at most the
// 16 entries of every per-counter array).
std::uint32_t counter_count(const RequestContext& context) { return context.extension.Model.CntrChannelCount; }

void* io_window(const RequestContext& context) { return context.extension.Windows[board_regs::kIoWindow].Va; }

// A start, reset or read range: the first counter exists and the count does
// not exceed the counters (the range may wrap past the last one).
bool range_fits(std::uint32_t counters, std::uint32_t first, std::uint32_t count) {
  // With 4 counters: first 3 and count 4 fit and cover counters 3, 0, 1, 2; count 5, or first 4,
  // is refused; count 0 fits and touches nothing.
  return first < counters && count <= counters;
}

// Since first < counters and i < count <= counters, the sum stays below twice the count, and one
// modulo brings it back into range.
std::size_t counter_at(std::uint32_t counters, std::uint32_t first, std::uint32_t i) { return (first + i) % counters; }

// Starts `function` on one counter unless the counter runs something it
// cannot share the counter with. The rule reads the driver's own record of
// what runs; the block only receives a copy of it.
nt::Status start_one(RequestContext& context, std::size_t counter, CounterFunction function, std::uint32_t bit) {
  // The private record decides, not the block's copy, so rewriting the block's CntrState does not
  // change whether a counter counts as busy.
  CntrState& state = context.extension.CounterRun[counter];
  if (!counter_function_may_start(state.RunningSet, bit)) return ResultChannelBusy;
  state.Function = function;
  // The bit is added to what already runs, while Function keeps only the latest start.
  state.RunningSet |= bit;
  context.extension.Shared->CntrState[counter] = state;
  // The program is built from the block's property arrays as they stand now; a property set later
  // takes effect at the next start.
  write_counter_program(io_window(context), counter, counter_program(*context.extension.Shared, counter, function));
  return nt::kSuccess;
}

}  // namespace

nt::Status counter_set_property(RequestContext& context) {
  const std::uint32_t counters = counter_count(context);
  const std::uint32_t first = read_u32(context.input, offsetof(CounterSetPropertyInput, FirstCounter));
  // Unlike the other counter requests, this one does not wrap: a count reaching past the last
  // counter is cut. With 8 counters, first 6 and count 5 write counters 6 and 7 only.
  if (first >= counters) return ResultOutOfRange;
  const std::uint32_t count =
      std::min(read_u32(context.input, offsetof(CounterSetPropertyInput, Count)), counters - first);
  const std::optional<CounterProperty> property =
      find_counter_property(read_u32(context.input, offsetof(CounterSetPropertyInput, PropertyId)));
  // An id that find_counter_property does not know is reported as read-only.
  if (!property) return ResultPropertyReadOnly;
  const std::size_t values = offsetof(CounterSetPropertyInput, Values);
  // The input must hold the clamped count of words after Values; with count 2 that is Values + 8
  // bytes. Nothing is written when it is shorter.
  if (context.input.size() < values + sizeof(std::uint32_t) * count) return ResultBufferTooSmall;
  CounterPropertyArray& array = counter_property_array(*context.extension.Shared, *property);
  for (std::uint32_t i = 0; i < count; ++i)
    array[first + i] = read_u32(context.input, values + sizeof(std::uint32_t) * i);
  return nt::kSuccess;
}

nt::Status counter_start(RequestContext& context) {
  const CounterFunction function = read_u32(context.input, offsetof(CounterStartInput, Function));
  const std::optional<std::uint32_t> bit = running_bit(function);
  if (!bit) return ResultFunctionNotSupported;
  const std::uint32_t counters = counter_count(context);
  const std::uint32_t first = read_u32(context.input, offsetof(CounterStartInput, FirstCounter));
  const std::uint32_t count = read_u32(context.input, offsetof(CounterStartInput, Count));
  if (!range_fits(counters, first, count)) return ResultOutOfRange;
  for (std::uint32_t i = 0; i < count; ++i) {
    const nt::Status status = start_one(context, counter_at(counters, first, i), function, *bit);
    // The first refused counter ends the request with its status; counters started before it stay
    // started.
    if (!nt::is_success(status)) return status;
  }
  return nt::kSuccess;
}

nt::Status counter_read(RequestContext& context) {
  const std::uint32_t counters = counter_count(context);
  const std::uint32_t first = read_u32(context.input, offsetof(CounterReadInput, FirstCounter));
  const std::uint32_t count = read_u32(context.input, offsetof(CounterReadInput, Count));
  if (!range_fits(counters, first, count)) return ResultOutOfRange;
  // One record per counter is needed, checked before any register is read.
  if (context.output.size() < sizeof(CounterReadRecord) * count) return ResultBufferTooSmall;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t record = sizeof(CounterReadRecord) * i;
    // Valid is 1 in every record written.
    write_u32(context.output, record + offsetof(CounterReadRecord, Valid), 1);
    write_u32(context.output, record + offsetof(CounterReadRecord, Value),
              read_counter_value(io_window(context), counter_at(counters, first, i)));
  }
  context.information = sizeof(CounterReadRecord) * count;
  return nt::kSuccess;
}

nt::Status counter_reset(RequestContext& context) {
  const std::uint32_t counters = counter_count(context);
  const std::uint32_t first = read_u32(context.input, offsetof(CounterRange, FirstCounter));
  const std::uint32_t count = read_u32(context.input, offsetof(CounterRange, Count));
  if (!range_fits(counters, first, count)) return ResultOutOfRange;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t counter = counter_at(counters, first, i);
    reset_counter_block(io_window(context), counter);
    // The private record and its published copy are both cleared, so the conflict rule sees the
    // counter idle.
    context.extension.CounterRun[counter] = {};
    context.extension.Shared->CntrState[counter] = {};
  }
  return nt::kSuccess;
}

}  // namespace zyn::sys
