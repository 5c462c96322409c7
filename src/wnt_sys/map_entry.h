#pragma once
// The MapEntry key: per device number, the user-mode path of the board's
// device interface, by which clients open a board by its number.
#include <cstdint>

#include "platform/kernel/framework.h"
#include "platform/nt_status.h"

namespace zyn::sys {

// Writes the value named by the device number: "\\.\" and the interface's
// link name after its "\??\" prefix. Result: the status of retrieving the link.
nt::Status publish_map_entry(std::int32_t device_number, kf::Device& device);

}  // namespace zyn::sys
