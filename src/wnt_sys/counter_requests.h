#pragma once
// The counter requests: property arrays, start, read and reset. Each takes
// counters first, first + 1, ... with the number wrapping at the board's
// counter count; a range that does not fit the board's counters fails with
// ResultOutOfRange before any counter is touched.
#include "wnt_sys/request_context.h"

namespace zyn::sys {

nt::Status counter_set_property(RequestContext& context);  // IOCTL_COUNTER_SET_PROPERTY
nt::Status counter_start(RequestContext& context);         // IOCTL_COUNTER_START
nt::Status counter_read(RequestContext& context);          // IOCTL_COUNTER_READ
nt::Status counter_reset(RequestContext& context);         // IOCTL_COUNTER_RESET

}  // namespace zyn::sys
