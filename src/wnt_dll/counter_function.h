#pragma once
// The counter function of a board (handle kind 6), embedded in its device
// object and attached to the device's kernel channel when the board opens.
// Starts, resets and count reads go to the driver; frequencies and pulse
// widths are read directly from the counters' measurement registers in the
// mapped register window, without a request.
#include <cstdint>

#include "wnt_dll/kernel_channel.h"
#include "wnt_dll/library_object.h"
#include "wnt_dll/property.h"

namespace zyn::dll {

// Counter function codes of a start.
inline constexpr std::uint32_t kCounterGeneric = 1;  // the driver of this board does not run it
inline constexpr std::uint32_t kCounterEventCounting = ZYN_COUNTER_EVENT_COUNTING;
inline constexpr std::uint32_t kCounterTimerPulse = ZYN_COUNTER_TIMER_PULSE;
inline constexpr std::uint32_t kCounterFrequency = ZYN_COUNTER_FREQUENCY_MEASURE;
inline constexpr std::uint32_t kCounterPulseWidth = ZYN_COUNTER_PULSE_WIDTH_INPUT;

class CounterFunction final : public LibraryObject {
 public:
  CounterFunction() : LibraryObject(kKindCounter) {}

  void Destroy(bool free_memory) override;
  ResultCode Attach(KernelChannel& channel) override;
  ResultCode Reset(std::uint32_t reload) override;
  ResultCode Property(std::uint32_t id, std::uint32_t* length, void* buffer, std::uint32_t* attribute,
                      std::uint32_t mode) override;
  // A counter has no events: each answers ResultFunctionNotSupported.
  ResultCode EventGetHandle(EventId id, ZynEventHandle* event) override;
  ResultCode EventGetLastStatus(EventId id, std::uint32_t* status, std::uint32_t* extra) override;
  ResultCode EventClearFlag(EventId id, std::uint32_t reserved1, std::uint32_t reserved2) override;
  ResultCode Open(std::int32_t device_number, std::uint32_t access_mode) override;

  ResultCode CounterReset(std::uint32_t start, std::uint32_t count);
  ResultCode Start(std::uint32_t start, std::uint32_t count, std::uint32_t function);
  ResultCode CounterRead(std::uint32_t start, std::uint32_t count, std::uint32_t* values);
  ResultCode EventCountRead(std::uint32_t start, std::uint32_t count, std::uint32_t* values);
  ResultCode FrequencyMeasureRead(std::uint32_t start, std::uint32_t count, double* values);
  ResultCode PwmInRead(std::uint32_t start, std::uint32_t count, double* high_periods, double* low_periods);
  // The timer pulse period of channels from `start`, in ticks of 25 ns, for
  // their next timer pulse start. Like a start, the range may wrap past the
  // last channel but not exceed the channels.
  ResultCode TimerPulseSetPeriod(std::uint32_t start, std::uint32_t count, const std::uint32_t* ticks);

  KernelChannel& channel() const { return *channel_; }
  bool has_control() const { return channel_ != nullptr && channel_->has_control(); }
  DEVICE_SHARED_DATA& block() const { return *channel_->shared_block(); }
  std::uint32_t channel_count() const { return channel_count_; }
  // The byte length of a value of one word per channel.
  std::uint32_t value_size() const { return channel_count_ * static_cast<std::uint32_t>(sizeof(std::uint32_t)); }

 private:
  struct Measurement {
    bool valid;
    std::uint32_t count;
    std::uint32_t high_ticks;
    std::uint32_t low_ticks;
  };
  Measurement measure(std::uint32_t counter) const;
  // Sends the count read of a range; the records of the channels from the first.
  ResultCode read_records(std::uint32_t start, std::uint32_t count, std::span<CounterReadRecord> records);

  // Whether the kernel host behind the mapped registers has gone: they stay
  // mapped, but nothing serves the board behind them any more.
  bool host_gone() const { return !channel_->host_liveness().host_running(); }

  KernelChannel* channel_ = nullptr;
  std::uint32_t channel_count_ = 0;
  const volatile std::uint32_t* measurement_registers_ = nullptr;
};

// The identifiers the counter function serves.
extern const std::span<const PropertyRow<CounterFunction>> kCounterProperties;

// Sends the stored copy of a counter setting to the board. Identifiers that
// are no setting of this object give ResultPropertyNotSupported, stored words
// a write of the setting would refuse ResultValueNotAllowed; nothing is sent then.
ResultCode restore_stored_setting(CounterFunction& counter, PropertyId id);

// Sends timer pulse periods (identifier 284) of channels from `start`; the
// range lies inside the channels and may wrap past the last one.
ResultCode set_timer_periods(CounterFunction& counter, std::uint32_t start, std::span<const std::uint32_t> ticks);

}  // namespace zyn::dll
