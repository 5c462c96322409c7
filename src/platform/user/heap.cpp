/*
 * Wraps calloc and free; a size of zero still asks for one byte.
 */
#include "platform/user/heap.h"

#include <cstdlib>

namespace zyn::user {

void* heap_allocate_zeroed(std::size_t size) { return std::calloc(size == 0 ? 1 : size, 1); }

void heap_free(void* memory) { std::free(memory); }

}  // namespace zyn::user
