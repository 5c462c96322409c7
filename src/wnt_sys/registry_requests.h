#pragma once
// The three requests served on the board's registry key and its location:
// IOCTL_REG_VALUE_READ, IOCTL_REG_VALUE_WRITE, IOCTL_GET_LOCATION_INFO. They
// need passive level, so the dispatcher hands them on here and they run
// through run_at_passive; the request is always completed.
#include <cstdint>

#include "platform/kernel/framework.h"

namespace zyn::sys {

bool is_registry_request(std::uint32_t code);

// Completes with 0xC0000010 any request that is not one of the three.
void dispatch_registry_request(kf::Device& device, std::int32_t device_number, kf::Request& request);

}  // namespace zyn::sys
