/*
 * Maps a kernel window, not cached, into the calling process through a memory descriptor, and
 * takes the mapping back; map_window fills the descriptor and user address that unmap_window later
 * releases and clears.
 */
#include "wnt_sys/user_mapping.h"

namespace zyn::sys {

nt::Status map_window(void* kernel_address, std::uint32_t length, kf::UserAccess access,
                      kf::MemoryDescriptor*& descriptor, std::uint64_t& user_address) {
  if (kernel_address == nullptr || length == 0) return nt::kInsufficientResources;
  descriptor = kf::MemoryDescriptor::allocate(kernel_address, length);
  if (descriptor == nullptr) return nt::kInsufficientResources;
  descriptor->build_for_non_paged_pool();
  kf::UserAddress address = 0;
  const nt::Status status = kf::map_into_user(*descriptor, kf::CacheType::NonCached, access, address);
  // Any mapping failure is reported as kInsufficientResources, and the descriptor is freed so the
  // caller holds nothing.
  if (!nt::is_success(status)) {
    kf::MemoryDescriptor::free(descriptor);
    descriptor = nullptr;
    return nt::kInsufficientResources;
  }
  user_address = address;
  return nt::kSuccess;
}

void unmap_window(kf::MemoryDescriptor*& descriptor, std::uint64_t& user_address) {
  if (descriptor == nullptr) return;
  // A zero address means no mapping was made, so only the descriptor is freed.
  if (user_address != 0) kf::unmap_from_user(static_cast<kf::UserAddress>(user_address), *descriptor);
  kf::MemoryDescriptor::free(descriptor);
  descriptor = nullptr;
  user_address = 0;
}

}  // namespace zyn::sys
