/*
 * Serves the event requests. Attach and detach store or drop, per event index, the kernel event a
 * handle supplied, in that handle's FILE_CONTEXT. Snapshot start and stop arm or disarm one DI
 * interrupt source named by an event identifier. interrupt_event decodes an identifier into a kind
 * and position, and board_event checks it against the board model before any source is touched.
 * Input arrives as packed EventRecord rows read from context.input.
 */
#include "wnt_sys/event_requests.h"

#include <cstring>
#include <optional>

#include "common/event_ids.h"
#include "common/request_buffers.h"
#include "common/result_code.h"
#include "wnt_sys/interrupt_sources.h"

namespace zyn::sys {
namespace {

// Identifiers a snapshot request may name: 16 positions per kind, of which
// those below kEventPositionCount own an event index.
constexpr std::uint32_t kSnapPositionRange = 16;

struct InterruptEvent {
  EventKind kind;
  std::uint32_t position;
};

// The kinds are tried in order and the first match wins. DI interrupt identifiers are
// kEventDiInterruptStep apart, so an identifier between two steps matches no DI interrupt, while
// status-change and pattern-match identifiers are consecutive. With base B and step S, B+3S gives
// DiInterrupt at position 3.
std::optional<InterruptEvent> interrupt_event(EventId id) {
  if (id >= kEventDiInterruptBase && (id - kEventDiInterruptBase) % kEventDiInterruptStep == 0 &&
      (id - kEventDiInterruptBase) / kEventDiInterruptStep < kSnapPositionRange)
    return InterruptEvent{EventKind::DiInterrupt, (id - kEventDiInterruptBase) / kEventDiInterruptStep};
  if (id >= kEventStatusChangeBase && id - kEventStatusChangeBase < kSnapPositionRange)
    return InterruptEvent{EventKind::StatusChange, id - kEventStatusChangeBase};
  if (id >= kEventPatternMatchBase && id - kEventPatternMatchBase < kSnapPositionRange)
    return InterruptEvent{EventKind::PatternMatch, id - kEventPatternMatchBase};
  return std::nullopt;
}

// A kind without a board count returns 0, so every position of it fails board_event's check.
std::uint32_t positions_on_board(const BoardModel& model, EventKind kind) {
  switch (kind) {
    case EventKind::DiInterrupt: return model.DiintChannelCount;
    case EventKind::StatusChange: return model.DiCosPortCount;
    case EventKind::PatternMatch: return model.DiPmPortCount;
    case EventKind::PropertyChanged: break;
  }
  return 0;
}

// The interrupt event an identifier names on this board, or 0xE0000009: an
// identifier outside the three kinds, without an event index, or at a
// position the board does not have. Positions are also kept below the DI port
// count, since each names the interrupt block of that DI port.
nt::Status board_event(const DEVICE_EXTENSION& extension, EventId id, InterruptEvent& event) {
  const std::optional<InterruptEvent> named = interrupt_event(id);
  if (!named || !event_index(id) || named->position >= positions_on_board(extension.Model, named->kind) ||
      named->position >= extension.Model.DiPortCount)
    return ResultEventNotSupported;
  event = *named;
  return nt::kSuccess;
}

// Integer division drops a trailing partial record: 2.5 records' worth of bytes gives 2.
std::size_t record_count(const RequestContext& context) { return context.input.size() / sizeof(EventRecord); }

std::span<const std::byte> record(const RequestContext& context, std::size_t i) {
  return context.input.subspan(i * sizeof(EventRecord), sizeof(EventRecord));
}

// memcpy reads the handle without needing the record's bytes to be aligned for a 64-bit load.
std::uint64_t event_handle_of(std::span<const std::byte> record) {
  std::uint64_t handle = 0;
  std::memcpy(&handle, record.subspan(offsetof(EventRecord, EventHandle), sizeof handle).data(), sizeof handle);
  return handle;
}

}  // namespace

nt::Status event_attach(RequestContext& context) {
  for (std::size_t i = 0; i < record_count(context); ++i) {
    const std::span<const std::byte> entry = record(context, i);
    const std::optional<std::size_t> index = event_index(read_u32(entry, offsetof(EventRecord, EventId)));
    // A record whose identifier has no event index is skipped, not rejected.
    if (!index) continue;
    kf::EventReference& slot = context.file.EventObjects[*index];
    // The old event is dropped before the new handle is referenced. A failing handle therefore
    // leaves this index empty and stops the loop, and earlier records keep what they attached.
    slot.reset();
    kf::EventReference event;
    const nt::Status status = kf::reference_event_by_handle(event_handle_of(entry), event);
    if (!nt::is_success(status)) return status;
    slot = std::move(event);
  }
  return nt::kSuccess;
}

nt::Status event_detach(RequestContext& context) {
  // Empty input detaches every index of this handle. Otherwise only the indices named by the
  // records are cleared.
  if (context.input.empty()) {
    for (kf::EventReference& slot : context.file.EventObjects) slot.reset();
    return nt::kSuccess;
  }
  for (std::size_t i = 0; i < record_count(context); ++i) {
    const std::optional<std::size_t> index = event_index(read_u32(record(context, i), offsetof(EventRecord, EventId)));
    if (index) context.file.EventObjects[*index].reset();
  }
  return nt::kSuccess;
}

nt::Status di_snap_start(RequestContext& context) {
  DEVICE_EXTENSION& extension = context.extension;
  const std::uint32_t first = read_u32(context.input, offsetof(DiSnapStartInput, FirstPort));
  const std::uint32_t count = read_u32(context.input, offsetof(DiSnapStartInput, PortCount));
  // first must name an existing DI port and count may not exceed the port count. Both are later
  // narrowed to 8 bits.
  if (first >= extension.Model.DiPortCount || count > extension.Model.DiPortCount) return ResultOutOfRange;
  const EventId id = read_u32(context.input, offsetof(DiSnapStartInput, EventId));
  InterruptEvent event{};
  if (const nt::Status status = board_event(extension, id, event); !nt::is_success(status)) return status;

  // board_event already required an event index for this identifier, so the dereference cannot be
  // empty.
  const std::size_t index = *event_index(id);
  enable_source(extension, event.kind, event.position, index);
  const SnapRangeSlot range{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(count)};
  extension.SnapRange[index] = range;
  // The range is kept in the extension and is also written to the shared block when that block has
  // a slot for this index.
  if (SnapRangeSlot* published = snap_range(*extension.Shared, index)) *published = range;
  return nt::kSuccess;
}

nt::Status di_snap_stop(RequestContext& context) {
  InterruptEvent event{};
  const EventId id = read_u32(context.input, offsetof(DiSnapStopInput, EventId));
  if (const nt::Status status = board_event(context.extension, id, event); !nt::is_success(status)) return status;
  // The snapshot range stored by di_snap_start is left in place.
  disable_source(context.extension, event.kind, event.position);
  return nt::kSuccess;
}

}  // namespace zyn::sys
