/*
 * Implements kernel events over a non-blocking eventfd: set adds one to its counter, reset reads
 * and so zeroes it, and waiters poll for readability. A notification wait returns on readability
 * without reading, so the event stays set. A synchronization wait must also win the read, and a
 * waiter that loses polls again.
 */
#include "platform/kernel/kernel_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

bool readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  while (true) {
    const int ready = ::poll(&entry, 1, timeout_ms);
    // Retries on EINTR. Any other poll error counts as not readable, and a zero timeout makes this
    // a non-blocking test.
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

// Takes the signal; false when another waiter took it first.
bool consume(int fd) {
  std::uint64_t count = 0;
  // The read returns and zeroes the whole counter, or fails when it is zero, so several sets
  // before one wait count as a single signal.
  return ::read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

}  // namespace

KernelEvent::KernelEvent(EventType type, bool signaled) : type_(type) {
  fd_ = ::eventfd(signaled ? 1u : 0u, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

EventReference KernelEvent::create(EventType type, bool signaled) {
  const int fd = ::eventfd(signaled ? 1u : 0u, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return nullptr;
  return EventReference(new KernelEvent(type, fd));
}

KernelEvent::~KernelEvent() { ::close(fd_); }

void KernelEvent::set() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void KernelEvent::reset() { consume(fd_); }

bool KernelEvent::is_signaled() const { return readable(fd_, 0); }

nt::Status KernelEvent::wait(std::chrono::milliseconds timeout) {
  require_passive("event wait");
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // The time left is recomputed on each pass, so losing a race does not restart the timeout. A
    // negative remainder is clamped to zero.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!readable(fd_, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)))) {
      return nt::kTimeout;
    }
    if (type_ == EventType::Notification || consume(fd_)) return nt::kSuccess;
  }
}

void KernelEvent::wait() {
  require_passive("event wait");
  while (true) {
    if (!readable(fd_, -1)) continue;
    if (type_ == EventType::Notification || consume(fd_)) return;
  }
}

}  // namespace zyn::kf
