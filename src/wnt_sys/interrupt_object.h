#pragma once
// Creation of the board's interrupt object.
#include "platform/nt_status.h"
#include "wnt_sys/device_extension.h"

namespace zyn::sys {

// Creates the interrupt object with the board's service and deferred routines
// (deferred routine serialised with the queue) into InterruptObject.
nt::Status create_interrupt_object(DEVICE_EXTENSION& extension);

}  // namespace zyn::sys
