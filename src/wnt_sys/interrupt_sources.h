#pragma once
// Arming and disarming the three interrupt sources of a DI port's interrupt
// block: the DI interrupt (an edge on bit 0), the status change and the
// pattern match. Enabling clears the event's status flag and resets its
// events, then writes the stored settings into the block; the final write of
// the control register is made under the interrupt lock. The block enable
// (bit 16) stays set while any of the three sources is enabled. The caller
// holds the device lock and passes a port below the DI port count.
#include <cstddef>
#include <cstdint>

#include "common/event_ids.h"
#include "wnt_sys/device_extension.h"

namespace zyn::sys {

void enable_source(DEVICE_EXTENSION& extension, EventKind kind, std::uint32_t port, std::size_t index);
void disable_source(DEVICE_EXTENSION& extension, EventKind kind, std::uint32_t port);

}  // namespace zyn::sys
