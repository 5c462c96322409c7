/*
 * Runs one thread that waits in epoll for client sockets whose outboxes hold queued messages, and
 * flushes each outbox when its socket turns writable. watch() records the outbox by socket as a
 * weak reference and arms the socket one-shot. Each wakeup runs flush(), which re-arms the socket
 * while messages still wait and otherwise drops it. An eventfd registered with a data fd of -1
 * wakes the thread to end it. The map and the epoll changes share one mutex, which flush()
 * releases while the outbox sends.
 */
#include "platform/kernel/host/outbox_flusher.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace zyn::khost {

namespace {

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

bool arm(int epoll_fd, int socket, int operation) {
  epoll_event event{};
  // One-shot: after one writable event the socket stays disarmed until flush() or watch() arms it
  // again with EPOLL_CTL_MOD.
  event.events = EPOLLOUT | EPOLLONESHOT;
  event.data.fd = socket;
  return ::epoll_ctl(epoll_fd, operation, socket, &event) == 0;
}

}  // namespace

OutboxFlusher::OutboxFlusher() {
  epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd_ < 0) throw_errno("epoll_create1 for the outbox flusher");
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.fd = -1;
  if (wake_fd_ < 0 || ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake) != 0) {
    // errno is saved before close() can overwrite it; the destructor does not run when the
    // constructor throws, so both descriptors are closed here.
    const int error = errno;
    if (wake_fd_ >= 0) ::close(wake_fd_);
    ::close(epoll_fd_);
    throw std::system_error(error, std::generic_category(), "eventfd for the outbox flusher");
  }
  thread_ = std::thread([this] { run(); });
}

OutboxFlusher::~OutboxFlusher() {
  const std::uint64_t one = 1;
  // The eventfd turns readable, so run() meets the entry with fd -1 and returns, and join() does
  // not block.
  [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
  thread_.join();
  ::close(wake_fd_);
  ::close(epoll_fd_);
}

void OutboxFlusher::watch(int socket, const std::shared_ptr<Outbox>& outbox) {
  std::lock_guard lock(mutex_);
  const bool known = watched_.contains(socket);
  watched_[socket] = outbox;
  // A socket that cannot be watched cannot be served: the client is cut off.
  if (!arm(epoll_fd_, socket, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD) &&
      !arm(epoll_fd_, socket, known ? EPOLL_CTL_ADD : EPOLL_CTL_MOD)) {
    watched_.erase(socket);
    outbox->cut_off();
  }
}

void OutboxFlusher::forget(int socket) {
  std::lock_guard lock(mutex_);
  if (watched_.erase(socket) != 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, socket, nullptr);
}

void OutboxFlusher::run() {
  std::array<epoll_event, 16> events{};
  while (true) {
    // EINTR leaves a negative count, so the for loop is skipped and the thread waits again; any
    // other failure ends the thread.
    const int ready = ::epoll_wait(epoll_fd_, events.data(), static_cast<int>(events.size()), -1);
    if (ready < 0 && errno != EINTR) return;
    for (int i = 0; i < ready; ++i) {
      if (events[static_cast<std::size_t>(i)].data.fd < 0) return;
      flush(events[static_cast<std::size_t>(i)].data.fd);
    }
  }
}

void OutboxFlusher::flush(int socket) {
  std::shared_ptr<Outbox> outbox;
  {
    std::lock_guard lock(mutex_);
    auto found = watched_.find(socket);
    if (found == watched_.end()) return;
    outbox = found->second.lock();
    if (outbox == nullptr) {
      watched_.erase(found);
      ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, socket, nullptr);
      return;
    }
  }
  outbox->flush();
  // Whether anything waits is asked under the lock that watch() takes after a
  // send queued: a message queued after this look is watched anew.
  std::lock_guard lock(mutex_);
  auto found = watched_.find(socket);
  // While the lock was released, the socket may have been forgotten or watched again for another
  // outbox; in either case this call leaves it alone.
  if (found == watched_.end() || found->second.lock() != outbox) return;
  if (outbox->waiting()) {
    if (arm(epoll_fd_, socket, EPOLL_CTL_MOD)) return;
    outbox->cut_off();
  }
  watched_.erase(found);
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, socket, nullptr);
}

}  // namespace zyn::khost
