/*
 * Maps a physical range that lies inside a registered bus window by mapping the window's memfd
 * shared and read-write, and undoes such a mapping. map_io_space records each mapping as a Region
 * keyed by the address it returns. unmap_io_space needs that same address and length to find the
 * record, remove it and unmap it. Both run at dispatch level or below.
 */
#include "platform/kernel/io_space.h"

#include <sys/mman.h>

#include "platform/kernel/kernel_state.h"
#include "platform/kernel/register_window_cache.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

// The bus window holding [physical, physical + length), if any.
bool find_window(std::uint64_t physical, std::size_t length, BusWindow& window) {
  auto& state = kernel_state();
  std::lock_guard lock(state.mutex);
  for (const BusWindow& candidate : state.bus_windows) {
    const WindowMemory& memory = candidate.memory;
    // The range test never computes physical + length, so it cannot overflow: with a window at
    // 0x1000 of length 0x100, a request at 0x10F0 for 0x20 bytes has offset 0xF0 > 0x100 - 0x20
    // and is refused.
    if (physical >= memory.physical && length <= memory.length &&
        physical - memory.physical <= memory.length - length) {
      window = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

void* map_io_space(std::uint64_t physical, std::size_t length, CacheType) {
  require_at_most(Irql::Dispatch, "I/O space mapping");
  if (length == 0 || take_injected_failure(FaultPoint::IoSpaceMapping)) return nullptr;
  BusWindow window;
  if (!find_window(physical, length, window)) return nullptr;
  const std::size_t offset = static_cast<std::size_t>(physical - window.memory.physical);
  // mmap needs a page-aligned file offset. With 4096-byte pages, offset 5000 and length 200 give
  // page_offset 904 and a 4096-byte mapping from file offset 4096; the caller gets mapping + 904.
  const std::size_t page_offset = offset % page_size();
  const std::size_t mapping_length = round_up_to_pages(page_offset + length);
  // The page-rounded mapping must still end inside the memfd.
  if (offset - page_offset + mapping_length > window.memory.memfd_length) return nullptr;
  void* mapping = ::mmap(nullptr, mapping_length, PROT_READ | PROT_WRITE, MAP_SHARED, window.memory.memfd,
                         static_cast<off_t>(offset - page_offset));
  if (mapping == MAP_FAILED) return nullptr;
  Region region;
  region.start = reinterpret_cast<std::uintptr_t>(mapping) + page_offset;
  region.length = length;
  region.fd = window.memory.memfd;
  region.fd_offset = offset;
  region.mapping = mapping;
  region.mapping_length = mapping_length;
  region.bus = window.bus;
  region.window = window.index;
  region.owner = this_thread_context().owner;
  const std::uintptr_t start = region.start;
  auto& state = kernel_state();
  std::unique_lock lock(state.regions_mutex);
  state.regions.emplace(start, std::move(region));
  return reinterpret_cast<void*>(start);
}

void unmap_io_space(void* address, std::size_t length) {
  require_at_most(Irql::Dispatch, "I/O space unmapping");
  auto& state = kernel_state();
  Region region;
  {
    std::unique_lock lock(state.regions_mutex);
    auto found = state.regions.find(reinterpret_cast<std::uintptr_t>(address));
    // Entries without a bus are not I/O space mappings, so unmapping them here is refused.
    if (found == state.regions.end() || found->second.bus == nullptr || found->second.length != length) {
      report_violation(Violation::BadFree, "unmap of I/O space that is not mapped with this length");
      return;
    }
    region = std::move(found->second);
    state.regions.erase(found);
    // Remembered windows are dropped while the region lock is held, before the pages go away.
    forget_remembered_windows();
  }
  ::munmap(region.mapping, region.mapping_length);
}

}  // namespace zyn::kf
