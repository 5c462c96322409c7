#pragma once
// Event identifiers of the host and the dense event indices the board uses.
// Four kinds of event exist; each maps to an index 0..36 that selects its slot
// in every per-event array (event flags, snapshot ranges and data, attached
// event objects):
//   2            property changed           -> index 0
//   12 + 8k      DI interrupt of channel k  -> index 1 + 3k
//   268 + k      status change of port k    -> index 2 + 3k
//   300 + k      pattern match of port k    -> index 3 + 3k      (k = 0..11)
// Every other identifier has no index.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zyn {

using EventId = std::uint32_t;

inline constexpr std::size_t kEventIndexCount = 37;
// Positions k per kind that own an event index.
inline constexpr std::uint32_t kEventPositionCount = 12;

enum class EventKind : std::uint8_t { PropertyChanged, DiInterrupt, StatusChange, PatternMatch };

inline constexpr EventId kEventPropertyChanged = 2;
inline constexpr EventId kEventDiInterruptBase = 12;
inline constexpr EventId kEventDiInterruptStep = 8;
inline constexpr EventId kEventStatusChangeBase = 268;
inline constexpr EventId kEventPatternMatchBase = 300;

inline constexpr std::size_t kEventIndexPropertyChanged = 0;

// The identifier of the event of `kind` at position k (ignored for
// PropertyChanged).
constexpr EventId event_id(EventKind kind, std::uint32_t position) {
  switch (kind) {
    case EventKind::PropertyChanged: return kEventPropertyChanged;
    case EventKind::DiInterrupt: return kEventDiInterruptBase + kEventDiInterruptStep * position;
    case EventKind::StatusChange: return kEventStatusChangeBase + position;
    case EventKind::PatternMatch: return kEventPatternMatchBase + position;
  }
  return kEventPropertyChanged;
}

constexpr std::size_t event_index(EventKind kind, std::uint32_t position) {
  if (kind == EventKind::PropertyChanged) return kEventIndexPropertyChanged;
  return 1 + 3 * std::size_t{position} + static_cast<std::size_t>(kind) - 1;
}

// The event index of an identifier, none when the identifier has no slot.
constexpr std::optional<std::size_t> event_index(EventId id) {
  if (id == kEventPropertyChanged) return kEventIndexPropertyChanged;
  if (id >= kEventDiInterruptBase && (id - kEventDiInterruptBase) % kEventDiInterruptStep == 0 &&
      (id - kEventDiInterruptBase) / kEventDiInterruptStep < kEventPositionCount)
    return event_index(EventKind::DiInterrupt, (id - kEventDiInterruptBase) / kEventDiInterruptStep);
  if (id >= kEventStatusChangeBase && id - kEventStatusChangeBase < kEventPositionCount)
    return event_index(EventKind::StatusChange, id - kEventStatusChangeBase);
  if (id >= kEventPatternMatchBase && id - kEventPatternMatchBase < kEventPositionCount)
    return event_index(EventKind::PatternMatch, id - kEventPatternMatchBase);
  return std::nullopt;
}

// The functions below take an index below kEventIndexCount.

constexpr EventKind event_kind(std::size_t index) {
  if (index == kEventIndexPropertyChanged) return EventKind::PropertyChanged;
  return static_cast<EventKind>(1 + (index - 1) % 3);
}

// The position k of the event at `index`; 0 for the property-changed event.
constexpr std::uint32_t event_position(std::size_t index) {
  if (index == kEventIndexPropertyChanged) return 0;
  return static_cast<std::uint32_t>((index - 1) / 3);
}

constexpr EventId event_id(std::size_t index) {
  return event_id(event_kind(index), event_position(index));
}

}  // namespace zyn
