#pragma once
// The digital-I/O function of a board (handle kind 5), embedded in its device
// object and attached to the device's kernel channel when the board opens.
//
// Port data never goes through the driver: DI and DO port registers are read
// and written one byte at a time in the register window the driver mapped into
// this process, DI values XORed with the inversion mask kept in the shared
// block. Those paths make no request, take no lock and allocate nothing.
// Snapshots, events and settings go to the driver as requests.
//
// The board's counts and register offsets are copied from the shared block at
// attach and bounded there: every process that opens the board can write the
// block, and these values bound accesses to the mapped window.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/user/event.h"
#include "wnt_dll/kernel_channel.h"
#include "wnt_dll/library_object.h"
#include "wnt_dll/property.h"

namespace zyn::dll {

// The board's digital-I/O counts, each at most kArrayCapacity.
struct DioCounts {
  std::uint32_t do_ports = 0;
  std::uint32_t di_ports = 0;
  std::uint32_t snap_events = 0;
  std::uint32_t diint_channels = 0;
  std::uint32_t pm_ports = 0;
  std::uint32_t cos_ports = 0;
  std::uint32_t filter_ports = 0;
};

class DioFunction final : public LibraryObject {
 public:
  static constexpr std::size_t kEventSlots = 48;

  DioFunction() : LibraryObject(kKindDio) {}

  void Destroy(bool free_memory) override;
  ResultCode Attach(KernelChannel& channel) override;
  ResultCode Reset(std::uint32_t reload) override;
  ResultCode Property(std::uint32_t id, std::uint32_t* length, void* buffer, std::uint32_t* attribute,
                      std::uint32_t mode) override;
  ResultCode EventGetHandle(EventId id, ZynEventHandle* event) override;
  ResultCode EventGetLastStatus(EventId id, std::uint32_t* status, std::uint32_t* extra) override;
  ResultCode EventClearFlag(EventId id, std::uint32_t reserved1, std::uint32_t reserved2) override;
  ResultCode Open(std::int32_t device_number, std::uint32_t access_mode) override;

  // Defined below, in this header: the hot path of a polling host, compiled
  // into the entry point itself.
  ResultCode DiReadPorts(std::uint32_t start, std::uint32_t count, std::uint8_t* buffer);
  // DiReadPorts for a range that is not inside the ports: refused, or adjusted
  // (start wrapped, count cut to the ports) and read across the last port.
  ResultCode DiReadPortsAdjusting(std::uint32_t start, std::uint32_t count, std::uint8_t* buffer);
  ResultCode DoWritePorts(std::uint32_t start, std::uint32_t count, const std::uint8_t* buffer);
  ResultCode DoReadBackPorts(std::uint32_t start, std::uint32_t count, std::uint8_t* buffer);
  ResultCode DioWriteDoBit(std::uint32_t port, std::uint32_t bit, std::uint32_t value);
  ResultCode DiSnapStart(EventId id, std::uint32_t start, std::uint32_t count, const std::uint8_t** record);
  ResultCode DiSnapStop(EventId id);
  // Copies `count` bytes of an event's snapshot, all of one occurrence.
  ResultCode DiSnapRead(EventId id, std::uint32_t count, std::uint8_t* buffer);
  // The driver's occurrence and signal counts of one of the function's events.
  ResultCode EventCounts(EventId id, std::uint64_t* occurrences, std::uint64_t* signals);

  KernelChannel& channel() const { return *channel_; }
  bool has_control() const { return channel_ != nullptr && channel_->has_control(); }
  const DioCounts& counts() const { return counts_; }
  DEVICE_SHARED_DATA& block() const { return *channel_->shared_block(); }
  // The event-identifier list: its first `event_list_length()` entries are
  // consulted, 0 marks an empty entry.
  const std::array<std::int32_t, kEventSlots>& event_list() const { return event_list_; }
  std::uint32_t event_list_length() const { return event_list_length_; }
  // DI channel number of each DI interrupt channel.
  const std::array<std::uint32_t, kArrayCapacity>& interrupt_channel_map() const { return interrupt_channel_map_; }
  // Writes the DI inversion mask of the DI ports into the shared block.
  void set_inversion_mask(std::span<const std::uint8_t> mask);

 private:
  // The position of an event in the event-identifier list; none when the
  // function does not offer it.
  std::optional<std::size_t> listed_event(EventId id) const;
  // Ports first .. first + count - 1, each XORed with its inversion mask.
  void read_di_ports(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer) const;

  // Whether the kernel host behind the mapped registers has gone: they stay
  // mapped, but nothing serves the board behind them any more.
  bool host_gone() const { return !liveness_->host_running(); }

  KernelChannel* channel_ = nullptr;
  const user::HostLiveness* liveness_ = &user::HostLiveness::unknown();
  std::mutex inversion_lock_;
  // Guards the first creation of each event: threads asking at once get one event.
  std::mutex event_lock_;
  std::array<std::unique_ptr<user::Event>, kEventSlots> events_{};
  std::array<std::int32_t, kEventSlots> event_list_{};
  std::array<std::uint32_t, kArrayCapacity> interrupt_channel_map_{};
  std::uint32_t event_list_length_ = 0;
  DioCounts counts_{};
  volatile std::uint8_t* do_registers_ = nullptr;
  volatile std::uint8_t* di_registers_ = nullptr;
  const volatile std::uint8_t* inversion_mask_ = nullptr;
};

// The usual call, a range inside the ports, is read here; any other goes to
// the routine that refuses or adjusts it.
inline ResultCode DioFunction::DiReadPorts(std::uint32_t start, std::uint32_t count, std::uint8_t* buffer) {
  if (host_gone()) return ResultDeviceNotFound;
  if (buffer == nullptr || start >= counts_.di_ports || count > counts_.di_ports - start)
    return DiReadPortsAdjusting(start, count, buffer);
  read_di_ports(start, count, buffer);
  return ResultOk;
}

inline void DioFunction::read_di_ports(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer) const {
  const volatile std::uint8_t* registers = di_registers_ + first;
  const volatile std::uint8_t* inversion = inversion_mask_ + first;
  for (std::uint8_t* const end = buffer + count; buffer != end; ++buffer, ++registers, ++inversion)
    *buffer = static_cast<std::uint8_t>(*registers ^ *inversion);
}

// The identifiers the digital-I/O function serves.
extern const std::span<const PropertyRow<DioFunction>> kDioProperties;

}  // namespace zyn::dll
