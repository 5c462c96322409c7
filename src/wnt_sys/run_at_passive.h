#pragma once
// Runs a routine at passive level: at once when the caller is there, else on a
// work item of the device.
#include <cstdint>

#include "platform/kernel/framework.h"
#include "platform/nt_status.h"
#include "wnt_sys/work_item_context.h"

namespace zyn::sys {

// Success when the routine ran or was queued; the work item's creation status
// when it could not be queued (the routine then never runs).
nt::Status run_at_passive(kf::Device& device, PassiveRoutine routine, std::uintptr_t arg1, std::uintptr_t arg2);

}  // namespace zyn::sys
