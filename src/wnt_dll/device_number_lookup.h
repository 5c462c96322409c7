#pragma once
// Which device number a present board has: the device-manager page knows the
// board only as a device of a device-information set. The board's interface of
// the driver's class is opened for reading, the shared device block mapped,
// and its DeviceNumber read; the handle is closed again (ending the mapping).
#include <cstdint>

#include "platform/user/device_installation.h"

namespace zyn::dll {

// The board's device number; -1 when the device has no instance identifier or
// no interface of the driver's class, the interface cannot be opened, or the
// driver maps no block.
std::int32_t device_number_of(const user::DeviceInfoSet& set, const user::DeviceInfoData& device);

}  // namespace zyn::dll
