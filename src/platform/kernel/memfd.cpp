#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/kernel/kernel_state.h"

namespace zyn::kf {

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t round_up_to_pages(std::size_t length) {
  const std::size_t page = page_size();
  return length == 0 ? page : (length + page - 1) / page * page;
}

// Pool memory is handed to client processes: sealed at its size, so that no
// client can shrink it under the kernel's own mapping (SIGBUS here) or grow it.
Memfd::Memfd(const char* name, std::size_t length) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return;
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0 || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

Memfd::~Memfd() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zyn::kf
