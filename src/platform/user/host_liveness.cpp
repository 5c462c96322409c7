/*
 * Maps the liveness page a host sent, read-only, and points at its word at a fixed offset; the
 * shared view unmaps the page when its last owner releases it. The unknown view has no page and
 * reads a constant word, so it always reports the host running.
 */
#include "platform/user/host_liveness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace zyn::user {

namespace hp = host_protocol;

namespace {

// The word of a holder that never goes: the unknown host's.
constexpr std::uint32_t kAlwaysHeld = 1;

}  // namespace

std::shared_ptr<const HostLiveness> HostLiveness::map(int descriptor) {
  void* page = ::mmap(nullptr, hp::kLivenessPageSize, PROT_READ, MAP_SHARED, descriptor, 0);
  ::close(descriptor);
  if (page == MAP_FAILED) return nullptr;
  const auto* word = reinterpret_cast<const std::uint32_t*>(static_cast<const std::byte*>(page) + hp::kLivenessWordOffset);
  return std::shared_ptr<const HostLiveness>(new HostLiveness(page, word));
}

const HostLiveness& HostLiveness::unknown() {
  static const HostLiveness always(nullptr, &kAlwaysHeld);
  return always;
}

HostLiveness::~HostLiveness() {
  if (page_ != nullptr) ::munmap(const_cast<void*>(page_), hp::kLivenessPageSize);
}

}  // namespace zyn::user
