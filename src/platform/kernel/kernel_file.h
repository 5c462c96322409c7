#pragma once
// Files opened by the driver itself: a device path ("\??\..." or "\\.\...")
// opened from kernel mode on behalf of the system process, for instance to see
// whether the board a path names is present. The handle closes when dropped.
#include <cstdint>
#include <string_view>

#include "platform/kernel/access.h"
#include "platform/kernel/io_manager.h"
#include "platform/nt_status.h"

namespace zyn::kf {

// Passive level only. kObjectNameNotFound when the path names no enabled interface.
nt::Status open_kernel_file(std::u16string_view path, AccessMask desired_access, std::uint32_t share_access,
                            FileHandle& file);

}  // namespace zyn::kf
