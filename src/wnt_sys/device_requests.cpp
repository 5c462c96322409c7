/*
 * Answers device-level requests from the extension alone. The property-changed notice counts an
 * occurrence and signals, the count query copies both counter arrays, and the reserved pair
 * answers zeros and ignores its input.
 */
#include "wnt_sys/device_requests.h"

#include <cstring>

#include "common/event_ids.h"
#include "common/request_buffers.h"
#include "wnt_sys/event_signalling.h"

namespace zyn::sys {

nt::Status notify_property_changed(RequestContext& context) {
  context.extension.EventOccurrences[kEventIndexPropertyChanged].fetch_add(1, std::memory_order_relaxed);
  signal_event(context.extension, kEventIndexPropertyChanged);
  return nt::kSuccess;
}

nt::Status get_event_counts(RequestContext& context) {
  EventCountsOutput answer{};
  // Each counter is loaded on its own without a lock, so a snapshot taken while events arrive may
  // pair counts from different moments.
  for (std::size_t index = 0; index < kEventIndexCount; ++index) {
    answer[index].Occurrences = context.extension.EventOccurrences[index].load(std::memory_order_relaxed);
    answer[index].Signals = context.extension.EventSignals[index].load(std::memory_order_relaxed);
  }
  std::memcpy(context.output.data(), &answer, sizeof answer);
  context.information = sizeof answer;
  return nt::kSuccess;
}

nt::Status reserved_get(RequestContext& context) {
  const ReservedGetOutput answer{};
  std::memcpy(context.output.data(), &answer, sizeof answer);
  context.information = sizeof answer;
  return nt::kSuccess;
}

nt::Status reserved_set(RequestContext&) { return nt::kSuccess; }

}  // namespace zyn::sys
