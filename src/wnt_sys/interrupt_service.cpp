#include "wnt_sys/interrupt_service.h"

#include <algorithm>
#include <optional>

#include "common/board_registers.h"
#include "common/event_ids.h"
#include "common/snapshot_sequence.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/event_signalling.h"

namespace zyn::sys {
namespace {

namespace io = board_regs::io;

constexpr unsigned kStatusBits = 32;
// Bits 24..31 of every status register, and bits 0..15 of register 0, never
// carry an event.
constexpr unsigned kFirstIgnoredBit = 24;
constexpr unsigned kRegister0FirstEventBit = 16;

std::size_t status_register_count(const DEVICE_EXTENSION& extension) {
  return std::min<std::size_t>(extension.Model.IntStatusRegCount, kIntStatusRegCapacity);
}

// The event index status bit b of register r raises; none for a bit that
// raises nothing.
std::optional<std::size_t> event_of_bit(const DEVICE_EXTENSION& extension, std::size_t r, unsigned b) {
  if (b >= kFirstIgnoredBit || (r == 0 && b < kRegister0FirstEventBit)) return std::nullopt;
  const std::int32_t id = extension.Model.IntEventIds[kStatusBits * r + b];
  if (id < 0) return std::nullopt;
  return event_index(static_cast<EventId>(id));
}

// Copies the event's snapshot range of DI ports, wrapping at the DI port
// count, into its snapshot area, bracketed by its sequence word so that a
// process copying the snapshot meanwhile can tell.
void take_snapshot(DEVICE_EXTENSION& extension, std::size_t index) {
  const std::uint32_t ports = extension.Model.DiPortCount;
  if (!has_snapshot(index) || ports == 0) return;
  const SnapRangeSlot range = extension.SnapRange[index];
  SnapBytes captured{};
  const std::size_t count = std::min<std::size_t>(range.PortCount, captured.size());
  void* io_window = extension.Windows[board_regs::kIoWindow].Va;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t port = static_cast<std::uint32_t>((range.FirstPort + i) % ports);
    captured[i] = kf::read_register_u8(io_window, extension.Model.DiRegOffset + port);
  }
  std::uint32_t& sequence = extension.SnapSequence[index];
  write_snapshot(*extension.Shared, index, sequence, std::span(captured).first(count));
  sequence += 2;
}

// Snapshot first, then the flag: a reader that sees the flag set finds the
// snapshot complete. Only the flag's 0 -> 1 transition signals.
void raise_event(DEVICE_EXTENSION& extension, std::size_t index) {
  take_snapshot(extension, index);
  if (kf::interlocked_exchange(extension.Shared->EventFlags[index], std::uint32_t{1}) == 0)
    signal_event(extension, index);
}

// Calls action with the event index of every bit of status register r's word
// that raises an event.
template <class Action>
void for_each_event(const DEVICE_EXTENSION& extension, std::size_t r, std::uint32_t status, Action action) {
  for (unsigned b = 0; b < kStatusBits; ++b) {
    if ((status & (1u << b)) == 0) continue;
    if (const std::optional<std::size_t> index = event_of_bit(extension, r, b)) action(*index);
  }
}

void handle_status(DEVICE_EXTENSION& extension, std::size_t r, std::uint32_t status) {
  for_each_event(extension, r, status, [&extension](std::size_t index) { raise_event(extension, index); });
}

// Counts one occurrence for every event a status word raises, as the service
// routine takes it: occurrences that reach the deferred routine merged in the
// latch, or find the event's flag still set, stay counted.
void count_occurrences(DEVICE_EXTENSION& extension, std::size_t r, std::uint32_t status) {
  for_each_event(extension, r, status, [&extension](std::size_t index) {
    extension.EventOccurrences[index].fetch_add(1, std::memory_order_relaxed);
  });
}

}  // namespace

bool isr(kf::Interrupt& interrupt, std::uint32_t) {
  DEVICE_EXTENSION& extension = device_extension(interrupt.device());
  void* io_window = extension.Windows[board_regs::kIoWindow].Va;
  if (io_window == nullptr) return false;
  bool ours = false;
  for (std::size_t r = 0; r < status_register_count(extension); ++r) {
    const std::uint32_t status = kf::read_register_u32(io_window, io::int_status(r));
    if (status == 0) continue;
    kf::write_register_u32(io_window, io::int_status(r), status);
    extension.IntStatusLatch[r].fetch_or(status, std::memory_order_acq_rel);
    count_occurrences(extension, r, status);
    ours = true;
  }
  if (ours) interrupt.queue_deferred_routine();
  return ours;
}

void dpc(kf::Interrupt&, kf::Device& device) {
  DEVICE_EXTENSION& extension = device_extension(device);
  for (std::size_t r = 0; r < status_register_count(extension); ++r) {
    const std::uint32_t status = extension.IntStatusLatch[r].exchange(0, std::memory_order_acq_rel);
    if (status != 0) handle_status(extension, r, status);
  }
}

}  // namespace zyn::sys
