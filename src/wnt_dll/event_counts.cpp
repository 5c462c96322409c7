/*
 * Fetches the driver's whole counts table with one request and then picks out the one event index
 * the caller asked for.
 */
#include "wnt_dll/event_counts.h"

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"

namespace zyn::dll {

ResultCode read_event_counts(RequestChannel& channel, std::size_t index, std::uint64_t* occurrences,
                             std::uint64_t* signals) {
  // The index is checked before any request is made, so an out-of-range index costs no driver
  // call.
  if (index >= kEventIndexCount) return ResultEventNotSupported;
  EventCountsOutput counts{};
  std::uint32_t returned = 0;
  if (const ResultCode result = channel.send(IOCTL_GET_EVENT_COUNTS, {}, writable_bytes_of(counts), returned);
      result != ResultOk)
    return result;
  // An answer of any other size means the table layout differs, so no count is read from it.
  if (returned != sizeof counts) return ResultIncompatible;
  if (occurrences != nullptr) *occurrences = counts[index].Occurrences;
  if (signals != nullptr) *signals = counts[index].Signals;
  return ResultOk;
}

}  // namespace zyn::dll
