#pragma once
// The board's interrupt service routine and deferred routine, with which the
// interrupt object is created at device initialisation.
#include <cstdint>

#include "platform/kernel/framework.h"

namespace zyn::sys {

// Runs at device level under the interrupt lock: acknowledges and latches the
// board's interrupt status; true when the board raised the interrupt.
bool isr(kf::Interrupt& interrupt, std::uint32_t message_id);

// Runs at dispatch level under the device lock: turns the latched status into
// snapshots, event flags and signalled events.
void dpc(kf::Interrupt& interrupt, kf::Device& device);

}  // namespace zyn::sys
