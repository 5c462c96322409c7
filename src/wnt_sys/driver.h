#pragma once
// The driver's entry and its add-device callback.
#include <string_view>

#include "platform/kernel/framework.h"
#include "platform/nt_status.h"

namespace zyn::sys {

// Creates the framework driver and the driver-wide state (the board-id table
// and the device-number lock).
nt::Status driver_entry(kf::Driver& driver, std::u16string_view registry_path);

// Configures and creates the board's device object, its interface and
// everything device initialisation makes.
nt::Status add_device(kf::Driver& driver, kf::DeviceInit& init);

}  // namespace zyn::sys
