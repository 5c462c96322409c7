/*
 * Implements Event objects whose handle lives at the kernel host and whose signal arrives on a
 * descriptor sent back with the create reply. wait polls that descriptor and reads an 8-byte count
 * to consume the signal; set writes a count of 1. The destructor closes the descriptor and, only
 * on a connection to the same host instance, asks the host to close the handle.
 */
#include "platform/user/event.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kernel/host/protocol.h"
#include "platform/user/host_connection.h"
#include "platform/user/library_entry.h"

namespace zyn::user {

namespace hp = host_protocol;

win::ErrorCode Event::create(std::unique_ptr<Event>& event) {
  note_thread();
  event.reset();
  const hp::CreateEvent request{{hp::MessageType::CreateEvent, 0, 0}};
  HostConnection* connection = HostConnection::send_call(&request, sizeof request);
  if (connection == nullptr) return HostConnection::unavailable();
  HostConnection::Received reply;
  if (!connection->receive_reply(reply)) return win::kDeviceGone;
  hp::Reply answer{};
  // The reply must be a Reply of exact size with status 0 and a descriptor; a host status maps
  // through error_from_status, and any other failure becomes 1450.
  const bool well_formed = reply.header->type == hp::MessageType::Reply && reply.bytes.size() == sizeof answer;
  if (well_formed) std::memcpy(&answer, reply.bytes.data(), sizeof answer);
  if (!well_formed || answer.header.status != 0 || reply.descriptor < 0) {
    // A descriptor from a refused reply is closed so it does not leak.
    if (reply.descriptor >= 0) ::close(reply.descriptor);
    return well_formed && answer.header.status != 0 ? win::error_from_status(answer.header.status)
                                                    : win::kNoSystemResources;
  }
  event.reset(new Event(answer.value, connection->instance(), reply.descriptor));
  return win::kSuccess;
}

Event::~Event() {
  note_thread();
  ::close(fd_);
  const hp::CloseHandle request{{hp::MessageType::CloseEvent, 0, 0}, handle_};
  HostConnection::Received reply;
  HostConnection* connection = HostConnection::for_this_thread();
  // The host is told only when this thread reaches the instance that made the event.
  if (connection != nullptr && connection->instance() == instance_ && connection->send(&request, sizeof request)) {
    connection->receive_reply(reply);
  }
}

win::ErrorCode Event::wait(std::chrono::milliseconds timeout) {
  note_thread();
  // An infinite timeout uses a deadline that never passes and a poll wait of -1.
  const bool infinite = timeout == kInfinite;
  const auto deadline = infinite ? std::chrono::steady_clock::time_point::max()
                                 : std::chrono::steady_clock::now() + timeout;
  pollfd entry{fd_, POLLIN, 0};
  while (true) {
    int wait_ms = -1;
    if (!infinite) {
      // Rounding up means that 0.4 ms left waits 1 ms rather than 0; the clamp keeps the value
      // within 0 to 2^30, so it fits an int and a passed deadline gives 0.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait_ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
    }
    const int ready = ::poll(&entry, 1, wait_ms);
    // An interrupted poll is retried; any other poll error gives 6.
    if (ready < 0 && errno != EINTR) return win::kInvalidHandle;
    if (ready > 0) {
      std::uint64_t count = 0;
      // Another waiter may have taken the signal first: then wait on.
      if (::read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) return kWaitSignaled;
    }
    // The wait times out only after a zero-length poll finds nothing; for example, a timeout of 0
    // polls once and returns 258.
    if (ready == 0 && wait_ms == 0) return kWaitTimedOut;
  }
}

void Event::set() {
  note_thread();
  const std::uint64_t one = 1;
  // The result of the write is ignored.
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

}  // namespace zyn::user
