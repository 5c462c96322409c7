/*
 * Creates sealed memfd shared memory and opens read-only descriptors of it through /proc/self/fd.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zyn::platform {

int make_shared_memory(const char* name, std::size_t length) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  // The memfd is sized before the grow and shrink seals are added, because once they are in place
  // ftruncate can no longer change its size.
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0 || ::fchmod(fd, S_IRUSR) != 0 ||
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    // errno is kept across close so that the caller sees why ftruncate, fchmod or fcntl failed.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int reopen_read_only(int memfd) {
  const std::string path = "/proc/self/fd/" + std::to_string(memfd);
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace zyn::platform
