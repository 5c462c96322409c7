/*
 * Takes an exclusive, non-blocking flock on the lock file in the runtime directory and keeps its
 * descriptor open for the object's life; closing that descriptor, in the destructor or when the
 * process ends, drops the lock.
 */
#include "platform/kernel/host/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/kernel/host/protocol.h"

namespace zyn::khost {

InstanceLock::InstanceLock(const std::filesystem::path& runtime_directory) {
  const std::filesystem::path file = runtime_directory / host_protocol::kLockFile;
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
  // LOCK_NB makes a second host fail at once with EWOULDBLOCK instead of waiting.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved because close may change it.
    const int error = errno;
    ::close(fd_);
    if (error == EWOULDBLOCK) {
      throw std::runtime_error("another kernel host already serves " + runtime_directory.parent_path().string());
    }
    throw std::runtime_error("cannot lock " + file.string() + ": " + std::strerror(error));
  }
}

InstanceLock::~InstanceLock() { ::close(fd_); }

}  // namespace zyn::khost
