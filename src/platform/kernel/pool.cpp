/*
 * Tracks every pool allocation in kernel_state().pool by its address, recording its size, type,
 * tag and the owner of the calling thread context. NonPaged and Paged blocks come from malloc.
 * Shared blocks each get their own memfd and shared mapping, also recorded in the regions map
 * under its own lock. free_pool looks the address up, removes the entry, and frees the block by
 * whichever route its recorded type names.
 */
#include "platform/kernel/pool.h"

#include <sys/mman.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/kernel/kernel_state.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

void* allocate_shared(std::size_t size, const ResourceOwner* owner) {
  // The mapping covers whole pages while region.length keeps the requested size. For example, with
  // 4096-byte pages, a 100-byte request maps 4096 bytes and records 100.
  const std::size_t length = round_up_to_pages(size);
  auto memfd = std::make_shared<Memfd>("zyn-shared-pool", length);
  if (memfd->fd() < 0) return nullptr;
  void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, memfd->fd(), 0);
  if (mapping == MAP_FAILED) return nullptr;
  Region region;
  region.start = reinterpret_cast<std::uintptr_t>(mapping);
  region.length = size;
  region.fd = memfd->fd();
  region.mapping = mapping;
  region.mapping_length = length;
  region.owner = owner;
  // The region holds the Memfd's shared_ptr, so the fd recorded above stays valid for as long as
  // the region exists. On an earlier failure, the Memfd is released on return.
  region.memfd = std::move(memfd);
  auto& state = kernel_state();
  std::unique_lock lock(state.regions_mutex);
  state.regions.emplace(region.start, std::move(region));
  return mapping;
}

void free_shared(void* memory) {
  auto& state = kernel_state();
  Region region;
  {
    std::unique_lock lock(state.regions_mutex);
    auto found = state.regions.find(reinterpret_cast<std::uintptr_t>(memory));
    // The region is taken out of the map under the lock, and the unmapping happens after the lock
    // is released.
    region = std::move(found->second);
    state.regions.erase(found);
  }
  ::munmap(region.mapping, region.mapping_length);
}

}  // namespace

void* allocate_pool(PoolType type, std::size_t size, PoolTag tag) {
  if (type == PoolType::Paged) {
    require_passive("paged pool allocation");
  } else {
    require_at_most(Irql::Dispatch, "pool allocation");
  }
  // The injected failure is taken after the IRQL check and before any allocation, so it leaves no
  // entry behind.
  if (take_injected_failure(FaultPoint::PoolAllocate)) return nullptr;
  const ResourceOwner* owner = this_thread_context().owner;
  // A zero-size malloc asks for 1 byte, so a distinct address can key the map, while the entry
  // still records size 0.
  void* memory = type == PoolType::Shared ? allocate_shared(size, owner) : std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) return nullptr;
  auto& state = kernel_state();
  std::lock_guard lock(state.mutex);
  state.pool.emplace(memory, PoolEntry{size, type, tag.value(), owner});
  return memory;
}

void free_pool(void* memory) {
  require_at_most(Irql::Dispatch, "pool free");
  // A null pointer is a no-op. An address that is not in the map is reported and is not freed.
  if (memory == nullptr) return;
  auto& state = kernel_state();
  PoolEntry entry;
  {
    std::lock_guard lock(state.mutex);
    auto found = state.pool.find(memory);
    if (found == state.pool.end()) {
      report_violation(Violation::BadFree, "free of memory that is not a pool allocation");
      return;
    }
    entry = found->second;
    state.pool.erase(found);
  }
  if (entry.type == PoolType::Shared) {
    free_shared(memory);
  } else {
    std::free(memory);
  }
}

// The count covers all three pool types.
std::size_t pool_allocation_count() {
  auto& state = kernel_state();
  std::lock_guard lock(state.mutex);
  return state.pool.size();
}

}  // namespace zyn::kf
