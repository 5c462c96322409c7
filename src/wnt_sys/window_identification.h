#pragma once
// Finding the board's register windows among its memory resources: the
// identification window knows itself by a signature that alternates between
// two complementary values, and tells the kind of the window whose offset 0
// was read last.
#include "platform/kernel/framework.h"
#include "platform/nt_status.h"
#include "wnt_sys/device_extension.h"

namespace zyn::sys {

// Maps the first WindowCount memory ranges and puts the window of kind k in
// slot k of Windows, publishing addresses, lengths and positions in the block.
// On failure no window is left mapped: kDeviceConfigurationError for missing
// ranges or kinds (or a window too short for its registers),
// kInsufficientResources when a range cannot be mapped.
nt::Status identify_windows(DEVICE_EXTENSION& extension, const kf::ResourceList& translated);

// Unmaps every mapped window and clears its slot.
void unmap_windows(DEVICE_EXTENSION& extension);

}  // namespace zyn::sys
