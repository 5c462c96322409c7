#pragma once
// Hardware bring-up and teardown: the PnP and power callbacks of the device.
#include "platform/kernel/framework.h"
#include "platform/nt_status.h"

namespace zyn::sys {

nt::Status prepare_hardware(kf::Device& device, const kf::ResourceList& raw, const kf::ResourceList& translated);
nt::Status release_hardware(kf::Device& device, const kf::ResourceList& translated);
nt::Status d0_entry(kf::Device& device, kf::PowerState previous);
nt::Status d0_exit(kf::Device& device, kf::PowerState target);

}  // namespace zyn::sys
