#pragma once
// The user-area entry points: in the host table, not exported by name.
#include <cstdint>

#include "zyn48io.h"

namespace zyn::dll {

ZynResult ZynDeviceReadUserArea(ZynHandle handle, uint32_t tag, uint32_t length, void* buffer);
ZynResult ZynDeviceWriteUserArea(ZynHandle handle, uint32_t tag, uint32_t length, const void* data);

}  // namespace zyn::dll
