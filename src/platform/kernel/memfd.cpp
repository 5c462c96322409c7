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

Memfd::Memfd(const char* name, std::size_t length) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return;
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

Memfd::~Memfd() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zyn::kf
