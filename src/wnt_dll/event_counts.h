#pragma once
// How often an event occurred on the board and how often it was signalled,
// as the driver counts them for each event index. The driver keeps the counts
// in its own memory and answers a copy: a client reads them but cannot change
// them. Occurrences beyond the signals were merged into a signal still pending.
#include <cstddef>
#include <cstdint>

#include "common/result_code.h"
#include "wnt_dll/request_channel.h"

namespace zyn::dll {

// Reads the counts of one event index (below kEventIndexCount); either
// destination may be null.
ResultCode read_event_counts(RequestChannel& channel, std::size_t index, std::uint64_t* occurrences,
                             std::uint64_t* signals);

}  // namespace zyn::dll
