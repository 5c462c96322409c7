/*
 * Implements the digital-I/O function of a board. Attach copies the board's counts from the shared
 * block and bounds them, finds the DI and DO port registers in mapped window 1, and builds the
 * list of events this function offers. The port methods then read and write those registers
 * directly, while snapshot, event and reset work goes to the driver through the kernel channel.
 * The pointers, counts and event list that the other methods rely on are all set in Attach. Many
 * calls check host_gone before touching the registers or the shared block, and answer
 * ResultDeviceNotFound when the host has stopped.
 */
#include "wnt_dll/dio_function.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/board_registers.h"
#include "common/request_buffers.h"
#include "common/snapshot_sequence.h"
#include "wnt_dll/attached_event.h"
#include "wnt_dll/channel_range.h"
#include "wnt_dll/dio_requests.h"
#include "wnt_dll/event_counts.h"
#include "wnt_dll/stored_values.h"

namespace zyn::dll {
namespace {

// Eight DI channels per port, so interrupt channel k is placed on DI channel 8k.
constexpr std::uint32_t kBitsPerPort = 8;
// The DI filter interval a reset sends when none is stored.
constexpr std::uint32_t kDefaultFilterInterval = 1;
// Bytes of the DI filter request a reset sends: the header and two bytes the
// driver does not read for the interval selector.
constexpr std::size_t kFilterIntervalRequestBytes = 18;
// How long a snapshot copy waits for the driver to finish rewriting the record.
constexpr std::chrono::seconds kSnapReadPatience{1};

// Counts come from the shared block, which any process that opens the board can write, so each one
// is capped before it can bound an array or register access.
std::uint32_t bounded(std::uint32_t count) { return std::min<std::uint32_t>(count, kArrayCapacity); }

// The port registers at a block-given offset of window 1, or null when the
// offset would put some port beyond the part of the window every board has.
volatile std::uint8_t* port_registers(std::uint64_t window, std::uint32_t offset) {
  // A zero window means nothing is mapped, and the port count then drops to 0 in Attach. The
  // largest offset accepted, kMinLength - kArrayCapacity, puts the last of kArrayCapacity ports on
  // the window's last guaranteed byte.
  if (window == 0 || offset > board_regs::io::kMinLength - kArrayCapacity) return nullptr;
  return reinterpret_cast<volatile std::uint8_t*>(window + offset);
}

}  // namespace

void DioFunction::Destroy(bool) {
  if (channel_ != nullptr) {
    // Events are released only while attached; clearing channel_ afterwards makes has_control
    // false.
    for (auto& event : events_) event.reset();
  }
  channel_ = nullptr;
}

ResultCode DioFunction::Attach(KernelChannel& channel) {
  channel_ = &channel;
  // Replaces the default unknown liveness, so host_gone reflects this board's host from here on.
  liveness_ = &channel.host_liveness();
  const DEVICE_SHARED_DATA& shared = *channel.shared_block();
  const std::uint64_t window = channel.register_mappings().Window1Address;
  do_registers_ = port_registers(window, shared.DoRegOffset);
  di_registers_ = port_registers(window, shared.DiRegOffset);
  // Points into the shared block rather than copying it, so a mask written by set_inversion_mask
  // takes effect on the very next DI read.
  inversion_mask_ = channel.shared_block()->DiInversePorts.data();
  counts_ = DioCounts{
      .do_ports = do_registers_ == nullptr ? 0 : bounded(shared.DoPortCount),
      .di_ports = di_registers_ == nullptr ? 0 : bounded(shared.DiPortCount),
      .snap_events = std::min<std::uint32_t>(shared.DiSnapSupport, kEventSlots),
      .diint_channels = bounded(shared.DiintChannelCount),
      .pm_ports = bounded(shared.DiPmPortCount),
      .cos_ports = bounded(shared.DiCosPortCount),
      .filter_ports = bounded(shared.DiFltPortCount),
  };
  // Capped so that listed_event's first(event_list_length_) stays inside the 48-entry array.
  event_list_length_ = std::min<std::uint32_t>(shared.EventListLength, kEventSlots);

  event_list_.fill(0);
  interrupt_channel_map_.fill(0);
  std::size_t entries = 0;
  // The entries interleave by index. With 2 interrupt channels, 1 status-change port and no
  // pattern-match ports, the list is DI interrupt 0, status change 0, DI interrupt 1.
  for (std::uint32_t k = 0; k < kArrayCapacity; ++k) {
    if (k < counts_.diint_channels) {
      event_list_[entries++] = static_cast<std::int32_t>(event_id(EventKind::DiInterrupt, k));
      // For example, interrupt channel 2 sits on DI channel 16, which is bit 0 of port 2.
      interrupt_channel_map_[k] = kBitsPerPort * k;
    }
    if (k < counts_.cos_ports) event_list_[entries++] = static_cast<std::int32_t>(event_id(EventKind::StatusChange, k));
    if (k < counts_.pm_ports) event_list_[entries++] = static_cast<std::int32_t>(event_id(EventKind::PatternMatch, k));
  }
  return ResultOk;
}

ResultCode DioFunction::Property(std::uint32_t id, std::uint32_t* length, void* buffer, std::uint32_t* attribute,
                                 std::uint32_t mode) {
  PropertyCall call{id, length, buffer, attribute, mode};
  return serve_property(kDioProperties, *this, call);
}

// A function object is not opened itself; it is reached only through its device.
ResultCode DioFunction::Open(std::int32_t, std::uint32_t) { return ResultFunctionNotSupported; }

// Ports ----------------------------------------------------------------------

ResultCode DioFunction::DiReadPortsAdjusting(std::uint32_t start, std::uint32_t count, std::uint8_t* buffer) {
  const std::uint32_t ports = counts_.di_ports;
  if (ports == 0) return ResultFunctionNotSupported;
  if (buffer == nullptr) return ResultInvalidArgument;
  const AdjustedRange range = adjust_range(start, count, ports);
  // The ports up to the last one, then, when the range wraps, from port 0.
  const std::uint32_t before_wrap = std::min(range.count, ports - range.start);
  read_di_ports(range.start, before_wrap, buffer);
  read_di_ports(0, range.count - before_wrap, buffer + before_wrap);
  // The result tells the caller whether the range was adjusted.
  return range.result();
}

ResultCode DioFunction::DoReadBackPorts(std::uint32_t start, std::uint32_t count, std::uint8_t* buffer) {
  const std::uint32_t ports = counts_.do_ports;
  if (ports == 0) return ResultFunctionNotSupported;
  if (buffer == nullptr) return ResultInvalidArgument;
  if (host_gone()) return ResultDeviceNotFound;
  const AdjustedRange range = adjust_range(start, count, ports);
  // element() gives the wrapped port index. DO read-back applies no inversion mask.
  for (std::uint32_t i = 0; i < range.count; ++i) buffer[i] = do_registers_[range.element(i, ports)];
  return range.result();
}

ResultCode DioFunction::DoWritePorts(std::uint32_t start, std::uint32_t count, const std::uint8_t* buffer) {
  const std::uint32_t ports = counts_.do_ports;
  if (ports == 0) return ResultFunctionNotSupported;
  if (!has_control()) return ResultNoControlAccess;
  if (buffer == nullptr) return ResultInvalidArgument;
  // Unlike reads, writes are never adjusted: the whole range must lie inside the ports, or nothing
  // is written.
  if (!range_inside(start, count, ports)) return ResultOutOfRange;
  if (host_gone()) return ResultDeviceNotFound;
  for (std::uint32_t i = 0; i < count; ++i) do_registers_[wrapped(start + i, ports)] = buffer[i];
  return ResultOk;
}

ResultCode DioFunction::DioWriteDoBit(std::uint32_t port, std::uint32_t bit, std::uint32_t value) {
  if (counts_.do_ports == 0) return ResultFunctionNotSupported;
  if (!has_control()) return ResultNoControlAccess;
  if (port >= counts_.do_ports || bit >= kBitsPerPort) return ResultOutOfRange;
  if (host_gone()) return ResultDeviceNotFound;
  // Only the low bit of value is used. For example, bit 3 with value 1 turns port byte 0x05 into
  // 0x0D, and the other bits keep their register value.
  const auto mask = static_cast<std::uint8_t>(1u << bit);
  const auto current = static_cast<std::uint8_t>(do_registers_[port] & ~mask);
  do_registers_[port] = static_cast<std::uint8_t>(current | ((value & 1u) << bit));
  return ResultOk;
}

void DioFunction::set_inversion_mask(std::span<const std::uint8_t> mask) {
  const std::scoped_lock lock(inversion_lock_);
  auto& target = block().DiInversePorts;
  // At most di_ports bytes are copied; mask bytes past the DI ports, and block bytes past the
  // mask, stay as they were.
  std::copy_n(mask.begin(), std::min<std::size_t>(mask.size(), counts_.di_ports), target.begin());
}

// Snapshots and events ---------------------------------------------------------

ResultCode DioFunction::DiSnapStart(EventId id, std::uint32_t start, std::uint32_t count,
                                    const std::uint8_t** record) {
  if (counts_.snap_events == 0) return ResultPropertyNotSupported;
  if (!has_control()) return ResultNoControlAccess;
  // Cleared first, so that every refusal below leaves the caller with a null record.
  if (record != nullptr) *record = nullptr;
  const AdjustedRange range =
      counts_.di_ports == 0 ? AdjustedRange{start, count, false} : adjust_range(start, count, counts_.di_ports);
  const std::optional<std::size_t> index = event_index(id);
  // The property-changed event has no snapshot record, so it is refused here.
  if (!index || *index == kEventIndexPropertyChanged) return ResultEventNotSupported;
  const DiSnapStartInput input{id, range.start, range.count};
  if (const ResultCode result = channel_->send(IOCTL_DI_SNAP_START, bytes_of(input)); result != ResultOk)
    return result;
  // The record points into the shared block and is handed out only after the driver accepted the
  // start.
  if (record != nullptr) *record = block().SnapData[*index].data();
  return range.result();
}

ResultCode DioFunction::DiSnapStop(EventId id) {
  if (counts_.snap_events == 0) return ResultPropertyNotSupported;
  if (!has_control()) return ResultNoControlAccess;
  const DiSnapStopInput input{id};
  return channel_->send(IOCTL_DI_SNAP_STOP, bytes_of(input));
}

ResultCode DioFunction::DiSnapRead(EventId id, std::uint32_t count, std::uint8_t* buffer) {
  const std::optional<std::size_t> index = event_index(id);
  if (!index || !has_snapshot(*index)) return ResultEventNotSupported;
  // Valid counts run from 1 to kSnapDataBytes.
  if (count == 0 || count > kSnapDataBytes) return ResultOutOfRange;
  if (buffer == nullptr) return ResultInvalidArgument;
  if (host_gone()) return ResultDeviceNotFound;
  // A copy fails only while the driver writes the record, a few register reads
  // long; a writer preempted in the middle is waited for, up to a bound.
  const auto give_up = std::chrono::steady_clock::now() + kSnapReadPatience;
  const std::span out(buffer, count);
  // try_read_snapshot fails while the record is being rewritten; the loop yields and retries for
  // up to one second, then answers ResultChannelBusy.
  while (!try_read_snapshot(block(), *index, out)) {
    if (std::chrono::steady_clock::now() > give_up) return ResultChannelBusy;
    std::this_thread::yield();
  }
  return ResultOk;
}

std::optional<std::size_t> DioFunction::listed_event(EventId id) const {
  const auto listed = std::span(event_list_).first(event_list_length_);
  const auto found = std::ranges::find_if(
      listed, [id](std::int32_t entry) { return entry != 0 && static_cast<EventId>(entry) == id; });
  if (found == listed.end()) return std::nullopt;
  // This is the position in event_list_, which indexes events_; it is not the event_index value.
  return static_cast<std::size_t>(found - listed.begin());
}

ResultCode DioFunction::EventGetHandle(EventId id, ZynEventHandle* event) {
  if (event == nullptr) return ResultInvalidArgument;
  *event = 0;
  const std::optional<std::size_t> position = listed_event(id);
  if (!position) return ResultEventNotSupported;
  std::unique_ptr<user::Event>& slot = events_[*position];
  // Checking the slot under the lock means two threads asking at once create a single event.
  const std::scoped_lock lock(event_lock_);
  const ResultCode result = slot != nullptr ? ResultOk : create_attached_event(*channel_, id, slot);
  *event = host_handle(slot.get());
  return result;
}

ResultCode DioFunction::EventCounts(EventId id, std::uint64_t* occurrences, std::uint64_t* signals) {
  const std::optional<std::size_t> index = event_index(id);
  // The event must be both listed for this function and known to event_index.
  if (!listed_event(id) || !index) return ResultEventNotSupported;
  return read_event_counts(*channel_, *index, occurrences, signals);
}

ResultCode DioFunction::EventGetLastStatus(EventId id, std::uint32_t* status, std::uint32_t* extra) {
  const std::optional<std::size_t> index = event_index(id);
  if (!index) return ResultEventNotSupported;
  if (host_gone()) return ResultDeviceNotFound;
  // Read as an atomic, because the shared block is written outside this process.
  if (status != nullptr) *status = std::atomic_ref(block().EventFlags[*index]).load();
  // There is no extra status; callers always get 0.
  if (extra != nullptr) *extra = 0;
  return ResultOk;
}

ResultCode DioFunction::EventClearFlag(EventId id, std::uint32_t, std::uint32_t) {
  if (!has_control()) return ResultNoControlAccess;
  const std::optional<std::size_t> index = event_index(id);
  if (!index) return ResultEventNotSupported;
  if (host_gone()) return ResultDeviceNotFound;
  // The exchange clears the flag atomically, so no set in between is lost to a separate read and
  // write.
  std::atomic_ref(block().EventFlags[*index]).exchange(0);
  return ResultOk;
}

// Reset ------------------------------------------------------------------------

ResultCode DioFunction::Reset(std::uint32_t reload) {
  if (!has_control()) return ResultNoControlAccess;
  // The reset's requests are not looked at one by one: a host that has gone
  // is told here.
  if (host_gone()) return ResultDeviceNotFound;
  // Every listed event is stopped, status-change and pattern-match events included; the stop
  // results are ignored.
  for (const std::int32_t id : std::span(event_list_).first(event_list_length_)) {
    if (id != 0) DiSnapStop(static_cast<EventId>(id));
  }
  // A reset without reload only stops the snapshots.
  if (reload == 0) return ResultOk;

  KernelChannel& kernel = *channel_;
  if (counts_.diint_channels != 0) {
    std::array<std::uint8_t, kArrayCapacity> edges{};
    // The array starts zeroed, so any byte the stored read does not fill goes to the board as 0.
    read_stored_value(kernel, stored_value(u"DiintTrigEdge"), std::as_writable_bytes(std::span(edges)));
    send_trigger_edges(kernel, counts_.diint_channels, edges);
  }
  if (counts_.cos_ports != 0) {
    std::array<std::uint8_t, kArrayCapacity> masks{};
    read_stored_value(kernel, stored_value(u"DiCosChEnabled"), std::as_writable_bytes(std::span(masks)));
    send_status_change_enables(kernel, counts_.cos_ports, masks);
  }
  if (counts_.pm_ports != 0) {
    std::array<std::uint8_t, kArrayCapacity> masks{};
    read_stored_value(kernel, stored_value(u"DiPmChEnabled"), std::as_writable_bytes(std::span(masks)));
    send_pattern(kernel, kPatternSelectMasks, counts_.pm_ports, masks);
    std::array<std::uint8_t, kArrayCapacity> values{};
    read_stored_value(kernel, stored_value(u"DiPmPortsVal"), std::as_writable_bytes(std::span(values)));
    send_pattern(kernel, kPatternSelectValues, counts_.pm_ports, values);
  }
  if (counts_.filter_ports != 0) {
    // The default of 1 is sent when the stored read leaves the interval untouched.
    std::uint32_t interval = kDefaultFilterInterval;
    read_stored_value(kernel, stored_value(u"DiFltBlkIntvl"), writable_bytes_of(interval));
    const DiSetFilterInput input{kFilterSelectInterval, interval, 0, counts_.filter_ports, {}};
    // Only the first 18 bytes of the input are sent.
    kernel.send(IOCTL_DI_SET_FILTER, bytes_of(input).first(kFilterIntervalRequestBytes));
  }
  if (counts_.do_ports != 0) {
    std::array<std::uint8_t, kArrayCapacity> initial{};
    read_stored_value(kernel, stored_value(u"DoPortInitState"), std::as_writable_bytes(std::span(initial)));
    // DoWritePorts repeats its own control and range checks; its result is ignored here.
    DoWritePorts(0, counts_.do_ports, initial.data());
  }
  return ResultOk;
}

}  // namespace zyn::dll
