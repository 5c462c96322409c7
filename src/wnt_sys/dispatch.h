#pragma once
// The I/O control dispatcher: the default queue's device-control callback.
// Runs under the device lock, possibly at dispatch level; every request is
// completed before it returns, except those handed to a work item or a
// system thread, which complete them there.
#include <cstddef>
#include <cstdint>

#include "platform/kernel/framework.h"

namespace zyn::sys {

void dispatch_device_control(kf::Queue& queue, kf::Request& request, std::size_t output_length,
                             std::size_t input_length, std::uint32_t code);

}  // namespace zyn::sys
