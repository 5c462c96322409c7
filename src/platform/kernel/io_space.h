#pragma once
// I/O space: the physical ranges of the register windows of the boards on the
// bus, mapped to kernel addresses. The mapping is a view of the window's live
// register image; register accesses at its addresses go to the board.
#include <cstddef>
#include <cstdint>

#include "platform/kernel/process.h"

namespace zyn::kf {

// Maps length bytes of physical address space at physical to a kernel address.
// The range must lie inside one window of a board on the bus; nullptr when it
// does not or when no mapping can be made.
void* map_io_space(std::uint64_t physical, std::size_t length, CacheType cache);
// Removes a mapping made by map_io_space (address and length as mapped).
void unmap_io_space(void* address, std::size_t length);

}  // namespace zyn::kf
