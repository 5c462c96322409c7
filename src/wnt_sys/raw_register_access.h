#pragma once
// IOCTL_PHYS_READ and IOCTL_PHYS_WRITE: register access by physical address
// inside one of the board's register windows, with naturally aligned accesses.
#include "wnt_sys/request_context.h"

namespace zyn::sys {

nt::Status phys_read(RequestContext& context);
nt::Status phys_write(RequestContext& context);

}  // namespace zyn::sys
