#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/kernel/kernel_state.h"
#include "platform/shared_memory.h"

namespace zyn::kf {

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t round_up_to_pages(std::size_t length) {
  const std::size_t page = page_size();
  return length == 0 ? page : (length + page - 1) / page * page;
}

// Pool memory is handed to client processes: shared memory that no client can
// resize, reseal or reopen for more access than it was given.
Memfd::Memfd(const char* name, std::size_t length) : fd_(platform::make_shared_memory(name, length)) {}

Memfd::~Memfd() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zyn::kf
