#pragma once
// Setting and resetting, for one event index, the event object of every open
// handle that attached one. Each signal is counted in EventSignals. The caller holds the device lock, under which
// OpenFileList changes, so no handle leaves the list during the walk.
#include <cstddef>

#include "wnt_sys/device_extension.h"

namespace zyn::sys {

void signal_event(DEVICE_EXTENSION& extension, std::size_t index);
void reset_event(DEVICE_EXTENSION& extension, std::size_t index);

}  // namespace zyn::sys
