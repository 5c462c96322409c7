#include "wnt_dll/counter_function.h"

#include <algorithm>
#include <array>

#include "common/board_registers.h"
#include "common/request_buffers.h"
#include "wnt_dll/channel_range.h"

namespace zyn::dll {
namespace {

// A measurement tick, in seconds.
constexpr double kTickSeconds = 2.5e-8;
// Periods of at least this many ticks are measured as a period; shorter ones
// (faster inputs) by their edge count.
constexpr std::uint32_t kPeriodTicksMin = 1143;
constexpr double kEdgeCountScale = 0.5 * 64;
// Measurement status bits that mean "no valid measurement".
constexpr std::uint32_t kNoMeasurement = (1u << 8) | (1u << 9);

// Measurement registers of a counter, as words from the status register.
constexpr std::size_t kStatusWord = 0;
constexpr std::size_t kCountWord = 1;
constexpr std::size_t kHighWord = 2;
constexpr std::size_t kLowWord = 3;
constexpr std::size_t kWordsPerCounter = board_regs::io::kCounterBlockStride / sizeof(std::uint32_t);

// Identifiers a reset with reload restores from the stored copy, in order;
// those this object does not serve are passed over.
constexpr std::array<PropertyId, 11> kReloadedProperties{290, 291, 292, 303, 304, 305, 284, 311, 312, 285, 286};

// The shortest timer pulse period: one tick in each half.
constexpr std::uint32_t kTimerPeriodTicksMin = 2;

}  // namespace

void CounterFunction::Destroy(bool) { channel_ = nullptr; }

ResultCode CounterFunction::Attach(KernelChannel& channel) {
  channel_ = &channel;
  // The count bounds every channel range and register access; the block is
  // writable by any process.
  channel_count_ = std::min<std::uint32_t>(channel.shared_block()->CntrChannelCount, kArrayCapacity);
  const std::uint64_t window = channel.register_mappings().Window1Address;
  measurement_registers_ = reinterpret_cast<const volatile std::uint32_t*>(
      window + board_regs::io::counter_block(0) + board_regs::io::kCntMeasureStatus);
  return ResultOk;
}

ResultCode CounterFunction::Property(std::uint32_t id, std::uint32_t* length, void* buffer,
                                     std::uint32_t* attribute, std::uint32_t mode) {
  PropertyCall call{id, length, buffer, attribute, mode};
  return serve_property(kCounterProperties, *this, call);
}

ResultCode CounterFunction::EventGetHandle(EventId, ZynEventHandle*) { return ResultFunctionNotSupported; }

ResultCode CounterFunction::EventGetLastStatus(EventId, std::uint32_t*, std::uint32_t*) {
  return ResultFunctionNotSupported;
}

ResultCode CounterFunction::EventClearFlag(EventId, std::uint32_t, std::uint32_t) {
  return ResultFunctionNotSupported;
}

ResultCode CounterFunction::Open(std::int32_t, std::uint32_t) { return ResultFunctionNotSupported; }

ResultCode CounterFunction::CounterReset(std::uint32_t start, std::uint32_t count) {
  if (!has_control()) return ResultNoControlAccess;
  if (!range_inside(start, count, channel_count_)) return ResultOutOfRange;
  const CounterRange range{start, count};
  channel_->send(IOCTL_COUNTER_RESET, bytes_of(range));
  return ResultOk;
}

ResultCode CounterFunction::Start(std::uint32_t start, std::uint32_t count, std::uint32_t function) {
  if (!has_control()) return ResultNoControlAccess;
  if (!range_inside(start, count, channel_count_)) return ResultOutOfRange;
  const CounterStartInput input{function, start, count, 0};
  return channel_->send(IOCTL_COUNTER_START, bytes_of(input).first(kCounterStartSentLength));
}

ResultCode CounterFunction::read_records(std::uint32_t start, std::uint32_t count,
                                         std::span<CounterReadRecord> records) {
  const CounterReadInput input{start, count, 0};
  return channel_->send(IOCTL_COUNTER_READ, bytes_of(input), std::as_writable_bytes(records));
}

ResultCode CounterFunction::CounterRead(std::uint32_t start, std::uint32_t count, std::uint32_t* values) {
  if (values == nullptr) return ResultInvalidArgument;
  if (channel_count_ == 0) return ResultFunctionNotSupported;
  const AdjustedRange range = adjust_range(start, count, channel_count_);
  std::array<CounterReadRecord, kArrayCapacity> records{};
  if (const ResultCode result = read_records(range.start, range.count, records); result != ResultOk) return result;
  for (std::uint32_t i = 0; i < range.count; ++i) values[i] = records[i].Value;
  return range.result();
}

ResultCode CounterFunction::EventCountRead(std::uint32_t start, std::uint32_t count, std::uint32_t* values) {
  if (values == nullptr) return ResultInvalidArgument;
  if (channel_count_ == 0) return ResultFunctionNotSupported;
  const AdjustedRange range = adjust_range(start, count, channel_count_);
  std::array<CounterReadRecord, kArrayCapacity> records{};
  if (const ResultCode result = read_records(range.start, range.count, records); result != ResultOk) return result;
  // The event counter counts down from all ones.
  for (std::uint32_t i = 0; i < range.count; ++i) values[i] = records[i].Valid != 0 ? ~records[i].Value : 0;
  return range.result();
}

CounterFunction::Measurement CounterFunction::measure(std::uint32_t counter) const {
  const volatile std::uint32_t* registers = measurement_registers_ + kWordsPerCounter * counter;
  const std::uint32_t status = registers[kStatusWord];
  return {(status & kNoMeasurement) == 0, registers[kCountWord], registers[kHighWord], registers[kLowWord]};
}

ResultCode CounterFunction::FrequencyMeasureRead(std::uint32_t start, std::uint32_t count, double* values) {
  if (values == nullptr) return ResultInvalidArgument;
  if (channel_count_ == 0) return ResultFunctionNotSupported;
  if (host_gone()) return ResultDeviceNotFound;
  const AdjustedRange range = adjust_range(start, count, channel_count_);
  for (std::uint32_t i = 0; i < range.count; ++i) {
    const Measurement m = measure(range.element(i, channel_count_));
    if (!m.valid) {
      values[i] = 0.0;
    } else if (m.high_ticks + m.low_ticks >= kPeriodTicksMin) {
      values[i] = 1.0 / (m.low_ticks * kTickSeconds + m.high_ticks * kTickSeconds);
    } else {
      values[i] = m.count * kEdgeCountScale;
    }
  }
  return range.result();
}

ResultCode CounterFunction::PwmInRead(std::uint32_t start, std::uint32_t count, double* high_periods,
                                      double* low_periods) {
  if (high_periods == nullptr || low_periods == nullptr) return ResultInvalidArgument;
  if (channel_count_ == 0) return ResultFunctionNotSupported;
  if (host_gone()) return ResultDeviceNotFound;
  const AdjustedRange range = adjust_range(start, count, channel_count_);
  for (std::uint32_t i = 0; i < range.count; ++i) {
    const Measurement m = measure(range.element(i, channel_count_));
    high_periods[i] = m.valid ? m.high_ticks * kTickSeconds : 0.0;
    low_periods[i] = m.valid ? m.low_ticks * kTickSeconds : 0.0;
  }
  return ResultOk;
}

ResultCode CounterFunction::Reset(std::uint32_t reload) {
  if (!has_control()) return ResultNoControlAccess;
  // The reset's requests are not looked at one by one: a host that has gone
  // is told here.
  if (host_gone()) return ResultDeviceNotFound;
  CounterReset(0, channel_count_);
  if (reload == 0) return ResultOk;
  // A stored value the setting would refuse stays off the board; the reset
  // goes on with the next one.
  for (const PropertyId id : kReloadedProperties) restore_stored_setting(*this, id);
  return ResultOk;
}

ResultCode CounterFunction::TimerPulseSetPeriod(std::uint32_t start, std::uint32_t count, const std::uint32_t* ticks) {
  if (!has_control()) return ResultNoControlAccess;
  if (!range_inside(start, count, channel_count_)) return ResultOutOfRange;
  if (ticks == nullptr) return ResultInvalidArgument;
  const std::span periods(ticks, count);
  if (std::ranges::any_of(periods, [](std::uint32_t t) { return t < kTimerPeriodTicksMin; }))
    return ResultValueNotAllowed;
  return set_timer_periods(*this, start, periods);
}

}  // namespace zyn::dll
