#pragma once
// Memory descriptors: a description of a range of non-paged memory that can be
// mapped into the calling process's user space. The range must lie in Shared
// pool or in a mapped register window (memory that is memfd-backed); a
// descriptor over other memory is reported when it is built, and cannot be mapped.
#include <cstddef>

#include "platform/kernel/process.h"
#include "platform/nt_status.h"

namespace zyn::kf {

class MemoryDescriptor {
 public:
  // A descriptor for length bytes at address; nullptr when none can be allocated.
  static MemoryDescriptor* allocate(void* address, std::size_t length);
  // Frees a descriptor; freeing one while a user mapping made from it exists is
  // reported (and the descriptor is then kept until that mapping goes).
  static void free(MemoryDescriptor* descriptor);

  // Completes the description of non-paged memory (finds its backing pages).
  void build_for_non_paged_pool();

  void* address() const { return address_; }
  std::size_t length() const { return length_; }

 private:
  friend struct DescriptorAccess;
  MemoryDescriptor(void* address, std::size_t length) : address_(address), length_(length) {}
  ~MemoryDescriptor() = default;

  void* address_;
  std::size_t length_;
  int memfd_ = -1;
  std::size_t memfd_offset_ = 0;
  std::size_t mappings_ = 0;
  bool built_ = false;
  bool freed_ = false;
  const void* owner_ = nullptr;
};

// Maps the described memory into the calling process (passive level only) with
// the given access, at an address the system chooses; the address points at the
// first described byte. kInsufficientResources when the mapping cannot be made.
nt::Status map_into_user(MemoryDescriptor& descriptor, CacheType cache, UserAccess access, UserAddress& address);
// Removes a mapping made by map_into_user in the calling process (passive level).
void unmap_from_user(UserAddress address, MemoryDescriptor& descriptor);

}  // namespace zyn::kf
