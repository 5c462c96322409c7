#pragma once
// Internal: a client's view of a kernel host instance's liveness page
// (platform/kernel/host/liveness_word.h), mapped read-only. Paths of the
// library that touch only the board's mapped memory look here, with one load
// and no system call, before they read or write it: memory the host mapped
// stays mapped after the host has gone, but the board behind it does not.
#include <cstdint>
#include <memory>

#include "platform/kernel/host/liveness_word.h"

namespace zyn::user {

class HostLiveness {
 public:
  // Maps the page a host sent; the descriptor is closed. Null when it cannot be
  // mapped.
  static std::shared_ptr<const HostLiveness> map(int descriptor);
  // The view for a host that sent no page: it always runs, as far as this
  // process can tell without asking.
  static const HostLiveness& unknown();

  ~HostLiveness();
  HostLiveness(const HostLiveness&) = delete;
  HostLiveness& operator=(const HostLiveness&) = delete;

  bool host_running() const { return host_protocol::liveness_word_held(__atomic_load_n(word_, __ATOMIC_ACQUIRE)); }

 private:
  HostLiveness(const void* page, const std::uint32_t* word) : page_(page), word_(word) {}

  const void* page_;
  const std::uint32_t* word_;
};

}  // namespace zyn::user
