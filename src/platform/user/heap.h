#pragma once
// The process heap: zeroed allocations.
#include <cstddef>

namespace zyn::user {

// size bytes, all zero, aligned for any type; null when the heap has no room.
void* heap_allocate_zeroed(std::size_t size);
// Frees an allocation of heap_allocate_zeroed; null does nothing.
void heap_free(void* memory);

}  // namespace zyn::user
