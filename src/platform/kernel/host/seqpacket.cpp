/*
 * Opens, binds and connects Unix sockets of type SOCK_SEQPACKET, and moves whole messages over
 * them with descriptors passed as SCM_RIGHTS control data. Each send builds a PreparedMessage,
 * which owns the iovec pair and the control buffer that its msghdr points into, then loops on
 * sendmsg or sendmmsg, retrying only on EINTR. A send succeeds only when the kernel took every
 * byte of each message. Receiving reads one message, keeps as many of its descriptors as the
 * caller has room for, and moves each kept descriptor to 3 or above.
 */
#include "platform/kernel/host/seqpacket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/kernel/host/protocol.h"

namespace zyn::host_protocol {

namespace {

// A path must fit in sun_path together with its terminating null, so a path of sizeof sun_path
// characters or more fails with ENAMETOOLONG instead of being cut short.
bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  // The + 1 copies the terminating null, which the size check above leaves room for.
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

const sockaddr* as_sockaddr(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

}  // namespace

std::filesystem::path runtime_directory(const std::filesystem::path& state_directory) {
  return state_directory / kRuntimeDirectory;
}

std::filesystem::path io_socket_path(const std::filesystem::path& state_directory) {
  return runtime_directory(state_directory) / kIoSocket;
}

std::filesystem::path admin_socket_path(const std::filesystem::path& state_directory) {
  return runtime_directory(state_directory) / kAdminSocket;
}

int connect_seqpacket(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!socket_address(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Only EINTR is retried. Any other error closes the socket and restores errno, because close may
  // overwrite it.
  while (::connect(fd, as_sockaddr(address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int connect_seqpacket(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
  sockaddr_un address;
  if (!socket_address(path, address)) return -1;
  // The socket is non-blocking so that a full backlog is reported as EAGAIN instead of blocking
  // past the timeout.
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A full backlog refuses a non-blocking connect with EAGAIN: try again until the deadline.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (::connect(fd, as_sockaddr(address), sizeof address) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    // Polls every 10 ms while time is left. Once the deadline has passed, the last EAGAIN is
    // reported as ETIMEDOUT.
    if (error == EAGAIN && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    ::close(fd);
    errno = error == EAGAIN ? ETIMEDOUT : error;
    return -1;
  }
  // Blocking mode is restored, so callers get the same kind of socket as from the overload without
  // a timeout.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int listen_seqpacket(const std::filesystem::path& path, mode_t mode) {
  sockaddr_un address;
  if (!socket_address(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  // The socket file is made with the final mode at once: no moment in which
  // others could connect to it.
  const mode_t previous = ::umask(static_cast<mode_t>(~mode & 0777));
  const bool bound = ::bind(fd, as_sockaddr(address), sizeof address) == 0;
  ::umask(previous);
  // The chmod sets mode on the file whatever the umask gave it. listen accepts up to 64 pending
  // connections.
  if (!bound || ::chmod(path.c_str(), mode) != 0 || ::listen(fd, 64) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

namespace {

// A message ready for sendmsg: its parts and its descriptors, kept here (the
// header points into this object, which therefore stays where it is).
class PreparedMessage {
 public:
  PreparedMessage() = default;
  PreparedMessage(const PreparedMessage&) = delete;
  PreparedMessage& operator=(const PreparedMessage&) = delete;

  // False (EINVAL) with more than kMaxDescriptors descriptors.
  bool prepare(const OutgoingMessage& outgoing) {
    if (outgoing.descriptors.size() > kMaxDescriptors) {
      errno = EINVAL;
      return false;
    }
    // iovec takes non-const pointers; sendmsg only reads through them.
    parts_[0] = {const_cast<std::byte*>(outgoing.head.data()), outgoing.head.size()};
    parts_[1] = {const_cast<std::byte*>(outgoing.tail.data()), outgoing.tail.size()};
    length_ = outgoing.head.size() + outgoing.tail.size();
    header_ = {};
    header_.msg_iov = parts_;
    // An empty tail is left out of the vector. The head is always part one, even when it is empty.
    header_.msg_iovlen = outgoing.tail.empty() ? 1 : 2;
    if (!outgoing.descriptors.empty()) {
      header_.msg_control = control_;
      // For example, two descriptors give a payload of 2 * sizeof(int) bytes. CMSG_SPACE adds the
      // header and alignment padding, and control_ is sized for the largest case.
      header_.msg_controllen = CMSG_SPACE(sizeof(int) * outgoing.descriptors.size());
      cmsghdr* control = CMSG_FIRSTHDR(&header_);
      control->cmsg_level = SOL_SOCKET;
      control->cmsg_type = SCM_RIGHTS;
      control->cmsg_len = CMSG_LEN(sizeof(int) * outgoing.descriptors.size());
      std::memcpy(CMSG_DATA(control), outgoing.descriptors.data(), sizeof(int) * outgoing.descriptors.size());
    }
    return true;
  }
  const msghdr& header() const { return header_; }
  std::size_t length() const { return length_; }

 private:
  iovec parts_[2] = {};
  // Aligned for cmsghdr so that CMSG_FIRSTHDR and CMSG_DATA may address it directly.
  alignas(cmsghdr) char control_[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] = {};
  msghdr header_{};
  std::size_t length_ = 0;
};

// True only when sendmsg reports the whole length. MSG_NOSIGNAL turns a gone peer into EPIPE
// instead of SIGPIPE. With wait false, a full queue fails with EAGAIN.
bool send_parts(int socket, std::span<const std::byte> head, std::span<const std::byte> tail,
                std::span<const int> descriptors, bool wait) {
  PreparedMessage message;
  if (!message.prepare({head, tail, descriptors})) return false;
  while (true) {
    const ssize_t sent = ::sendmsg(socket, &message.header(), MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
    if (sent >= 0) return static_cast<std::size_t>(sent) == message.length();
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool send_message(int socket, std::span<const std::byte> head, std::span<const std::byte> tail, int descriptor,
                  bool wait) {
  // A negative descriptor means none. The span points at the parameter, which lives until
  // send_parts returns.
  const std::span<const int> descriptors = descriptor >= 0 ? std::span(&descriptor, 1) : std::span<const int>();
  return send_parts(socket, head, tail, descriptors, wait);
}

bool send_message(int socket, std::span<const std::byte> head, std::span<const int> descriptors) {
  return send_parts(socket, head, {}, descriptors, true);
}

bool send_messages(int socket, std::span<const OutgoingMessage> messages) {
  if (messages.size() > kMaxBatch) {
    errno = EINVAL;
    return false;
  }
  // The mmsghdr copies below keep pointers into prepared[i], so this array must stay in place
  // until the last sendmmsg.
  std::array<PreparedMessage, kMaxBatch> prepared;
  std::array<mmsghdr, kMaxBatch> headers{};
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (!prepared[i].prepare(messages[i])) return false;
    headers[i].msg_hdr = prepared[i].header();
  }
  // A blocking send of several may stop early; the rest follow.
  std::size_t done = 0;
  while (done < messages.size()) {
    // Each call resumes at the first unsent header. Only the messages not yet sent are passed, so
    // none is sent twice.
    const int sent = ::sendmmsg(socket, headers.data() + done, static_cast<unsigned>(messages.size() - done),
                                MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Checks only the messages sent by this call; a message sent short fails the whole batch.
    for (std::size_t i = done; i < done + static_cast<std::size_t>(sent); ++i) {
      if (headers[i].msg_len != prepared[i].length()) return false;
    }
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

std::ptrdiff_t send_messages_now(int socket, std::span<const OutgoingMessage> messages) {
  std::size_t done = 0;
  while (done < messages.size()) {
    // Messages go in chunks of at most kMaxBatch: 7 messages go as 3, 3 and 1.
    const std::size_t batch = std::min(kMaxBatch, messages.size() - done);
    std::array<PreparedMessage, kMaxBatch> prepared;
    std::array<mmsghdr, kMaxBatch> headers{};
    for (std::size_t i = 0; i < batch; ++i) {
      if (!prepared[i].prepare(messages[done + i])) return -1;
      headers[i].msg_hdr = prepared[i].header();
    }
    // Headers are rebuilt from index 0 on each chunk, so msg_len below is indexed from 0 while
    // done counts across chunks.
    const int sent = ::sendmmsg(socket, headers.data(), static_cast<unsigned>(batch), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      // A full queue ends the loop with the count sent so far, which is not an error.
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return -1;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(sent); ++i) {
      if (headers[i].msg_len != prepared[i].length()) return -1;
    }
    done += static_cast<std::size_t>(sent);
    // A short chunk means the queue filled mid-way, so later messages would not fit either.
    if (static_cast<std::size_t>(sent) < batch) break;
  }
  return static_cast<std::ptrdiff_t>(done);
}

namespace {

// A received descriptor moved to 3 or above (close-on-exec); -1 when it cannot
// be. A process whose standard streams are closed (a daemon) would otherwise
// receive 0, 1 or 2: writes meant for its standard output would reach the
// descriptor, and 0 is the library's "no event" handle.
int above_standard_streams(int fd) {
  // F_DUPFD_CLOEXEC takes the lowest free descriptor from 3 up. The original is closed whether or
  // not the copy succeeded, so a failure returns -1 and leaks nothing.
  constexpr int kFirstFree = 3;
  if (fd >= kFirstFree) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstFree);
  ::close(fd);
  return moved;
}

}  // namespace

bool receive_message(int socket, std::span<std::byte> buffer, ReceivedMessage& received, std::span<int> descriptors,
                     std::size_t& count, bool wait) {
  // The outputs are cleared first, so a failed receive leaves length 0, no descriptor and a count
  // of 0.
  received = {};
  count = 0;
  iovec part{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Room for kMaxDescriptors descriptors, matching what PreparedMessage sends at most.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t length;
  // A peer that closed with a message of ours unread resets the connection:
  // the first receive reports that, and what the peer sent before it closed
  // is still there for the next one (a host's refusal, for instance).
  bool reset_seen = false;
  do {
    // MSG_CMSG_CLOEXEC sets close-on-exec on received descriptors as they arrive, before any other
    // thread could fork and exec.
    length = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
  } while (length < 0 && (errno == EINTR || (errno == ECONNRESET && !std::exchange(reset_seen, true))));
  if (length < 0) return false;
  received.length = static_cast<std::size_t>(length);
  received.truncated = (message.msg_flags & MSG_TRUNC) != 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // The count comes from the payload length: a cmsg_len of CMSG_LEN(2 * sizeof(int)) gives 2
    // descriptors.
    const std::size_t arrived = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < arrived; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      // Descriptors beyond those the caller takes are closed at once.
      if (count < descriptors.size()) {
        // A descriptor that could not be moved is stored as -1 and still counts.
        descriptors[count++] = above_standard_streams(fd);
      } else {
        ::close(fd);
      }
    }
  }
  // The first kept slot, which may be -1 when moving it failed.
  if (count != 0) received.descriptor = descriptors[0];
  return true;
}

bool receive_message(int socket, std::span<std::byte> buffer, ReceivedMessage& received, bool wait) {
  int descriptor = -1;
  std::size_t count = 0;
  // A one-slot span keeps the first descriptor, and the loop closes any further ones.
  return receive_message(socket, buffer, received, std::span(&descriptor, 1), count, wait);
}

bool wait_readable(int socket, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd entry{socket, POLLIN, 0};
  while (true) {
    // The remaining time is recomputed after each EINTR. A negative remainder is clamped to 0, so
    // an expired deadline still makes one non-blocking poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    // Hang-up and error conditions also make poll return a positive count, so they report readable
    // too.
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace zyn::host_protocol
