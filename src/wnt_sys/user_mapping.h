#pragma once
// Mapping a register window into the process that opens the board.
#include <cstdint>

#include "platform/kernel/framework.h"
#include "platform/nt_status.h"

namespace zyn::sys {

// Describes length bytes at the window's kernel address and maps them, not
// cached, with the given access into the calling process.
// kInsufficientResources when no descriptor or no mapping can be made; then
// nothing is left behind.
nt::Status map_window(void* kernel_address, std::uint32_t length, kf::UserAccess access,
                      kf::MemoryDescriptor*& descriptor, std::uint64_t& user_address);

// Removes the user mapping (when made) and frees the descriptor; nothing
// without a descriptor. Clears both.
void unmap_window(kf::MemoryDescriptor*& descriptor, std::uint64_t& user_address);

}  // namespace zyn::sys
