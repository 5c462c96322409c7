#pragma once
// Pool allocation with four-character tags. Every allocation is counted against
// the device on whose behalf the allocating code runs (the device of the
// callback, work item or system thread), or against the driver outside any
// device; what is still allocated when that device or driver goes away is
// reported as a leak.
//
// Shared pool is the memory meant for user mappings: each allocation sits on
// pages of its own, backed by a memfd, so that a mapping of it into a process
// reaches nothing else of the driver's state.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyn::kf {

enum class PoolType {
  NonPaged,  // any level
  Paged,     // passive level only
  Shared,    // non-paged, user-mappable, page-aligned on pages of its own
};

// A tag of four characters, as written: PoolTag("REGP").
class PoolTag {
 public:
  constexpr explicit PoolTag(const char (&text)[5])
      : value_(static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24) {}
  constexpr std::uint32_t value() const { return value_; }
  friend constexpr bool operator==(PoolTag, PoolTag) = default;

 private:
  std::uint32_t value_;
};

// Allocates size bytes (not zeroed, except Shared pool, which is zero); nullptr
// when the system has no memory for it (or a test injected that failure).
void* allocate_pool(PoolType type, std::size_t size, PoolTag tag);
// Frees an allocation of allocate_pool; freeing anything else is reported.
void free_pool(void* memory);

// Number of live allocations, for tests and the kernel host's admin channel.
std::size_t pool_allocation_count();

}  // namespace zyn::kf
