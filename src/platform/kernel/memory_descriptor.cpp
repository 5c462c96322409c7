/*
 * Books memory descriptors against the owner the thread acts for, resolves each one to the memfd
 * and offset of the region holding it, and maps it into the calling process. A descriptor counts
 * its live user mappings. Freeing it while that count is nonzero only marks it freed, and the last
 * unmap_from_user then deletes it.
 */
#include "platform/kernel/memory_descriptor.h"

#include <algorithm>
#include <string>

#include "platform/kernel/kernel_state.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

// Gives this file's functions and destroy_descriptor, used by the kernel's leak report, access to
// MemoryDescriptor's private constructor, destructor and fields.
struct DescriptorAccess {
  static MemoryDescriptor* make(void* address, std::size_t length) {
    return new MemoryDescriptor(address, length);
  }
  static void destroy(MemoryDescriptor* descriptor) { delete descriptor; }
  static int memfd(const MemoryDescriptor& d) { return d.memfd_; }
  static std::size_t memfd_offset(const MemoryDescriptor& d) { return d.memfd_offset_; }
  static bool built(const MemoryDescriptor& d) { return d.built_; }
  static void set_backing(MemoryDescriptor& d, int fd, std::size_t offset) {
    d.memfd_ = fd;
    d.memfd_offset_ = offset;
    d.built_ = true;
  }
  static std::size_t& mappings(MemoryDescriptor& d) { return d.mappings_; }
  static bool& freed(MemoryDescriptor& d) { return d.freed_; }
};

void destroy_descriptor(MemoryDescriptor* descriptor) { DescriptorAccess::destroy(descriptor); }

MemoryDescriptor* MemoryDescriptor::allocate(void* address, std::size_t length) {
  require_at_most(Irql::Dispatch, "memory descriptor allocation");
  if (take_injected_failure(FaultPoint::DescriptorAllocate)) return nullptr;
  MemoryDescriptor* descriptor = DescriptorAccess::make(address, length);
  auto& state = kernel_state();
  std::lock_guard lock(state.mutex);
  // Recorded against the owner this thread acts for, so the leak report for that owner finds it.
  state.descriptors.emplace(descriptor, this_thread_context().owner);
  return descriptor;
}

void MemoryDescriptor::free(MemoryDescriptor* descriptor) {
  if (descriptor == nullptr) return;
  auto& state = kernel_state();
  std::lock_guard lock(state.mutex);
  // A second free of a descriptor already marked freed is reported even though it is still in the
  // books.
  if (!state.descriptors.contains(descriptor) || DescriptorAccess::freed(*descriptor)) {
    report_violation(Violation::BadFree, "free of a memory descriptor that is not allocated");
    return;
  }
  if (DescriptorAccess::mappings(*descriptor) != 0) {
    report_violation(Violation::DescriptorInUse,
                     "a memory descriptor freed while a user mapping made from it exists");
    // Kept in the books so unmap_from_user can destroy it when its last mapping goes.
    DescriptorAccess::freed(*descriptor) = true;
    return;
  }
  state.descriptors.erase(descriptor);
  DescriptorAccess::destroy(descriptor);
}

void MemoryDescriptor::build_for_non_paged_pool() {
  auto& state = kernel_state();
  std::shared_lock lock(state.regions_mutex);
  const Region* region = state.find_region(reinterpret_cast<std::uintptr_t>(address_), length_);
  // Without a region holding the whole range, built stays false and map_into_user later returns
  // kInsufficientResources.
  if (region == nullptr) {
    report_violation(Violation::UnmappableMemory,
                     "a memory descriptor over memory that is neither shared pool nor a mapped register window");
    return;
  }
  // Example: a region starting at 0x5000 at fd_offset 0x2000, with address 0x5010, gives backing
  // offset 0x2010.
  DescriptorAccess::set_backing(*this, region->fd,
                                region->fd_offset + (reinterpret_cast<std::uintptr_t>(address_) - region->start));
}

nt::Status map_into_user(MemoryDescriptor& descriptor, CacheType cache, UserAccess access, UserAddress& address) {
  require_passive("user mapping");
  address = 0;
  if (take_injected_failure(FaultPoint::UserMapping)) return nt::kInsufficientResources;
  if (!DescriptorAccess::built(descriptor)) return nt::kInsufficientResources;
  const std::size_t offset = DescriptorAccess::memfd_offset(descriptor);
  // mmap needs a page-aligned file offset, so the mapping starts at the page holding the first
  // byte. Example with 4096-byte pages: offset 0x2010 and length 100 give page_offset 0x10 and one
  // page mapped from 0x2000, and the address returned is mapping + 0x10.
  const std::size_t page_offset = offset % page_size();
  const std::size_t mapping_length = round_up_to_pages(page_offset + descriptor.length());
  Process& process = current_process();
  UserAddress mapping = 0;
  const nt::Status status = process.map_memory(DescriptorAccess::memfd(descriptor), offset - page_offset,
                                               mapping_length, cache, access, mapping);
  if (!nt::is_success(status)) return status;
  address = mapping + page_offset;
  auto& state = kernel_state();
  std::lock_guard lock(state.mutex);
  ++DescriptorAccess::mappings(descriptor);
  state.user_mappings.push_back(UserMapping{&process, address, mapping, mapping_length, &descriptor});
  return nt::kSuccess;
}

void unmap_from_user(UserAddress address, MemoryDescriptor& descriptor) {
  require_passive("user unmapping");
  Process& process = current_process();
  auto& state = kernel_state();
  UserMapping mapping;
  bool free_now = false;
  {
    std::lock_guard lock(state.mutex);
    auto found = std::find_if(state.user_mappings.begin(), state.user_mappings.end(), [&](const UserMapping& m) {
      return m.process == &process && m.address == address && m.descriptor == &descriptor;
    });
    if (found == state.user_mappings.end()) {
      report_violation(Violation::BadFree, "unmap of a user mapping the calling process does not have");
      return;
    }
    mapping = *found;
    state.user_mappings.erase(found);
    // The descriptor is destroyed only when this was its last mapping and free was already called.
    // It leaves the books under the lock but is unmapped and deleted after the lock is dropped.
    free_now = --DescriptorAccess::mappings(descriptor) == 0 && DescriptorAccess::freed(descriptor);
    if (free_now) state.descriptors.erase(&descriptor);
  }
  process.unmap_memory(mapping.mapping, mapping.mapping_length);
  if (free_now) DescriptorAccess::destroy(&descriptor);
}

}  // namespace zyn::kf
