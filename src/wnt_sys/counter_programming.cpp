/*
 * Turns a counter's settings in the shared block into a CounterProgram of register values for one
 * of four functions, then writes that program into the counter's register block. counter_program
 * chooses the builder by function. write_counter_program writes the mode, I/O configuration and
 * load, then the low-half period when the program has one, and the command last.
 * reset_counter_block and read_counter_value use the same block's command and count registers.
 */
#include "wnt_sys/counter_programming.h"

#include "common/board_registers.h"
#include "common/counter_property_arrays.h"
#include "platform/kernel/registers.h"

namespace zyn::sys {
namespace {

namespace io = board_regs::io;

// Element `counter` of the property array with identifier `Id`; the identifier
// is proven to have an array at compile time.
template <CounterPropertyId Id>
std::uint32_t setting(const DEVICE_SHARED_DATA& block, std::size_t counter) {
  constexpr std::optional<CounterProperty> property = find_counter_property(Id);
  static_assert(property.has_value(), "every setting a counter function reads has a property array");
  return counter_property_array(block, *property)[counter];
}

inline constexpr CounterPropertyId kTimerGated = 303;
inline constexpr CounterPropertyId kTimerGatePolarity = 304;
inline constexpr CounterPropertyId kTimerOutputType = 305;
inline constexpr std::uint32_t kTimerOutputTypeFlagged = 3;
inline constexpr std::uint32_t kNegative = 0;  // polarity value that inverts

// Start, plus the clock filter when it is enabled for the counter.
std::uint32_t start_command_with_filter(const DEVICE_SHARED_DATA& block, std::size_t counter) {
  if (setting<kCntrPropClkFilterEnabled>(block, counter) == 0) return io::kCmdStart;
  const std::uint32_t filter = setting<kCntrPropClkFilterValue>(block, counter) & io::kCmdClockFilterMask;
  // Because << binds tighter than |, only the filter value is shifted into its field.
  return io::kCmdStart | io::kCmdClockFilterEnable | filter << io::kCmdClockFilterShift;
}

CounterProgram event_count(const DEVICE_SHARED_DATA& block, std::size_t counter) {
  CounterProgram program;
  program.mode = io::kModeBase;
  if (setting<kCntrPropEcGateEnabled>(block, counter) != 0) program.mode |= io::kModeGateEnable;
  // The gate polarity bit follows its own setting, whether or not the gate is enabled.
  if (setting<kCntrPropEcGatePolarity>(block, counter) == kNegative) program.mode |= io::kModeGateInverted;
  program.io_config = setting<kCntrPropEcClkPolarity>(block, counter) == kNegative ? io::kIoClockInverted : 0;
  program.load = 0xFFFFFFFF;
  program.command = start_command_with_filter(block, counter);
  return program;
}

CounterProgram frequency(const DEVICE_SHARED_DATA& block, std::size_t counter) {
  return {io::kModeBase, 0, 0xFFFFFFFF, std::nullopt, start_command_with_filter(block, counter)};
}

// The pulse-width input reads no settings, so it uses neither the clock filter nor any polarity.
CounterProgram pwm_in() { return {io::kModeBase, 0, 0xFFFFFFFF, std::nullopt, io::kCmdStart}; }

// The period is split in two halves; an odd period gives the high half the
// extra tick.
CounterProgram timer_pulse(const DEVICE_SHARED_DATA& block, std::size_t counter) {
  CounterProgram program;
  program.mode = io::kModeTimerBase;
  if (setting<kTimerOutputType>(block, counter) == kTimerOutputTypeFlagged) program.mode |= io::kModeTimerOutputType;
  if (setting<kTimerGated>(block, counter) != 0)
    program.mode = (program.mode & ~io::kModeTimerGateClear) | io::kModeGateEnable;
  if (setting<kTimerGatePolarity>(block, counter) == kNegative) program.mode |= io::kModeGateInverted;
  program.io_config = io::kIoTimerOutput;
  const std::uint32_t period = setting<kCntrPropTimerPeriod>(block, counter);
  // Example: a period of 7 loads 4 for the high half and writes 3 for the low half; a period of 8
  // gives 4 and 4.
  program.load = period / 2 + period % 2;
  program.low_half_period = period / 2;
  program.command = io::kCmdStart;
  return program;
}

std::uint32_t block_register(std::size_t counter, std::uint32_t offset) { return io::counter_block(counter) + offset; }

}  // namespace

CounterProgram counter_program(const DEVICE_SHARED_DATA& block, std::size_t counter, CounterFunction function) {
  switch (function) {
    case kCounterEventCount: return event_count(block, counter);
    case kCounterTimerPulse: return timer_pulse(block, counter);
    case kCounterFrequency: return frequency(block, counter);
    // Any function value other than the first three gets the pulse-width input program.
    default: return pwm_in();  // kCounterPwmIn, the last function the board runs
  }
}

void write_counter_program(void* io_window, std::size_t counter, const CounterProgram& program) {
  kf::write_register_u32(io_window, block_register(counter, io::kCntMode), program.mode);
  kf::write_register_u32(io_window, block_register(counter, io::kCntIoConfig), program.io_config);
  kf::write_register_u32(io_window, block_register(counter, io::kCntLoad), program.load);
  // Only a program with a low-half period writes that register; the others leave it as it was.
  if (program.low_half_period)
    kf::write_register_u32(io_window, block_register(counter, io::kCntLowHalfPeriod), *program.low_half_period);
  // The command, which carries the start, is written after every other register of the block.
  kf::write_register_u32(io_window, block_register(counter, io::kCntCommand), program.command);
}

void reset_counter_block(void* io_window, std::size_t counter) {
  const std::size_t command = block_register(counter, io::kCntCommand);
  kf::write_register_u32(io_window, command, 0);
  // The values read back are unused; the command register is set to 0 before kCmdClear is written.
  kf::read_register_u32(io_window, command);
  kf::write_register_u32(io_window, command, io::kCmdClear);
  kf::read_register_u32(io_window, command);
}

std::uint32_t read_counter_value(const void* io_window, std::size_t counter) {
  return kf::read_register_u32(io_window, block_register(counter, io::kCntCount));
}

}  // namespace zyn::sys
